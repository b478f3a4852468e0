// Changes applied to a whole part: a new part from a description, Unify Score, layout values and
// multi-measure rests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/events/ControlEvChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/tables/SystemTemplates.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/RecordingLayout.h"
#include "fixtures/score/TestDocument.h"

namespace {

using qvtest::TColumnScore;

// The list selector LastStepName passes to FillUndoRedoList. The tests rely on the front entry of
// that list being the step that the next Undo takes back.
constexpr int32_t kUndoList = 57643;

// The name of the step undo reaches first.
std::string LastStepName(qvtest::CTestDocument& doc) {
    // An empty history leaves the vector empty, so the name comes back as an empty string. Calling
    // front() without that check would be undefined.
    std::vector<std::string> names;
    doc.GetHistory().FillUndoRedoList(names, kUndoList);
    return names.empty() ? std::string() : names.front();
}

using qvtest::PanValues;

// A description of a new part: lines of columns, no clefs unless asked.
struct TDescription {
    // Both members stay open to change after construction, so a test sets the few values it is
    // about and then hands the whole description to CreatePart.
    CNewScoreInfo info;
    CStaffLayoutList staves;

    // The column count of the part is lines times perLine, as 3 lines of 4 give 12 columns. Clefs
    // are off here because a test that wants them also fills valuesA, and for keys valuesB.
    TDescription(int32_t staffCount, int32_t lines, int32_t perLine) {
        info.partName = "Piano";
        info.systemsPerPage = lines;
        info.measuresPerSystem = perLine;
        info.insertClefs = false;
        staves.staffCount = static_cast<uint16_t>(staffCount);
    }
};

// Makes the part under the document's recording transaction, as the add-part command does: one step.
CPart* CreatePart(qvtest::CTestDocument& doc, const TDescription& description) {
    // The caller opens no step of its own: the tests find exactly one undoable step after this
    // call. A refused description gives null, so the result has to be checked before use.
    return doc.GetScore()->CreatePartFromDescription(0, &doc.GetTransaction(), CPageFormat(), description.info,
                                                     description.staves, CDocPageSetup());
}

// Each test starts from a document whose score has no parts. That is why the new part is part 0,
// why undoing its creation must bring the count back to 0, and why a refused description must
// leave nothing to undo.
class NewPartSettingsTest : public ::testing::Test {
protected:
    NewPartSettingsTest() { doc.SetScore(std::make_unique<CScore>()); }
    qvtest::CTestDocument doc;
};

// Follows each setting from the description to where it ends up: spacings in column and measure
// parameters, staff entries in the staves, the system type in the pans. The spacings differ from
// one another so that a mix-up between them shows.
TEST_F(NewPartSettingsTest, LinesOfColumnsStavesAndTheirSettings) {
    TDescription description(2, 3, 4);
    description.info.systemType = 1;  // the piano system: opposite pans
    description.info.staffSpacing = 300;
    description.info.systemSpacing = 500;
    description.info.lineSpacing = 50;
    // The flags of entry 0 must arrive as the bracketing of staff 0, and the staffNumber of entry
    // 1 as the instrument index of staff 1.
    description.staves.entries[0].flags = 0x100;
    description.staves.entries[1].staffNumber = 1;
    CPart* part = CreatePart(doc, description);
    ASSERT_NE(part, nullptr);
    CSystemManager* manager = part->GetSystemManager();
    // 3 lines of 4 columns make 12. These two are assertions because the loop below dereferences
    // columns and measures by these counts.
    ASSERT_EQ(manager->GetSystemCount(), 12);
    ASSERT_EQ(manager->GetStaffCount(), 2);
    for (int32_t c = 0; c < 12; ++c) {
        SCOPED_TRACE(c);
        const CSystem* column = manager->GetSystem(c);
        // Parameter 1 is the indent: only the first column of the part has one, the columns that
        // open the second and third line do not.
        EXPECT_EQ(column->GetParam(1), c == 0 ? 6705 : 0);
        EXPECT_EQ(column->GetParam(3), -4572);
        // Half the difference of the two spacings, in tenths of a point: (500 - 300) x 127 / 2 =
        // 12700.
        EXPECT_EQ(column->GetParam(0), (500 - 300) * 127 / 2);
        for (int32_t s = 0; s < 2; ++s) {
            const CMeasure* measure = column->GetMeasure(s);
            EXPECT_TRUE(measure->IsVisible());
            EXPECT_EQ(measure->GetParam(CMeasure::kParamLeftPadding), 1905);  // 300 x 0.5 / 10 x 127
            EXPECT_EQ(measure->GetParam(CMeasure::kParamRightPadding), 1905);
            // The line spacing goes in whole, without the half used for the paddings: 50 / 10 x
            // 127 = 635.
            EXPECT_EQ(measure->GetParam(CMeasure::kParamStartMargin), 635);
        }
    }
    EXPECT_EQ(part->GetName(), "Piano");
    EXPECT_EQ(part->GetParam(0), 1);
    EXPECT_EQ(part->GetParam(1), 1);
    EXPECT_EQ(manager->GetStaff(0)->GetBracketing(), 0x100u);
    EXPECT_EQ(manager->GetStaff(1)->GetInstrumentIndex(), 1);
    const CTimeSignatureChunk* signature = manager->GetFirstSystem()->GetTimeSignature();
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->GetNumerator(), 4);
    // Numerator 4 with beat value 0 is the pair that stands for common time here. A written 4 as
    // denominator would read back as 4.
    EXPECT_EQ(signature->GetBeatValue(), 0);
    // The pointers are compared, not the values: the last column refers to the signature object of
    // the first instead of holding a copy.
    EXPECT_EQ(manager->GetLastSystem()->GetTimeSignature(), signature);
    // The two staves lie equally far from the middle value 64, at 64 - 50 = 14 and 64 + 50 = 114,
    // each scaled by 128. The second staff has the low value, and each measure has four of them.
    EXPECT_EQ(PanValues(manager->GetSystem(0)->GetMeasure(1)), std::vector<int32_t>(4, 14 * 128));
    EXPECT_EQ(PanValues(manager->GetSystem(0)->GetMeasure(0)), std::vector<int32_t>(4, 114 * 128));
}

TEST_F(NewPartSettingsTest, TheNewPartIsOneStepUndoneAndRedoneWhole) {
    TDescription description(2, 2, 3);
    CPart* part = CreatePart(doc, description);
    ASSERT_NE(part, nullptr);
    // The id is kept because redo has to bring back the same objects, not build new ones under
    // fresh ids.
    const uint32_t lastColumn = part->GetSystemManager()->GetLastSystem()->GetId();
    EXPECT_EQ(doc.GetHistory().CountUndoable(), 1);
    EXPECT_EQ(LastStepName(doc), "Insert part");
    ASSERT_TRUE(doc.GetHistory().Undo());
    EXPECT_EQ(doc.GetScore()->GetPartCount(), 0);
    ASSERT_TRUE(doc.GetHistory().Redo());
    ASSERT_EQ(doc.GetScore()->GetPartCount(), 1);
    // The part is fetched again from the score after undo and redo, so nothing here depends on the
    // earlier pointer still being valid.
    const CSystemManager* manager = doc.GetScore()->GetPart(0)->GetSystemManager();
    EXPECT_EQ(manager->GetSystemCount(), 6);
    EXPECT_EQ(manager->GetStaffCount(), 2);
    EXPECT_EQ(manager->GetLastSystem()->GetId(), lastColumn);
    // Column 5 is the last of 2 x 3 and measure 1 the last staff, so the far corner of the part is
    // checked for the settings made after its columns were created.
    EXPECT_TRUE(manager->GetSystem(5)->GetMeasure(1)->IsVisible());
    EXPECT_EQ(manager->GetSystem(5)->GetParam(3), -4572);
}

TEST_F(NewPartSettingsTest, ClefAndKeyTablesGiveEachStaffItsSignatures) {
    struct TKey {
        int32_t value;
        uint8_t count;
        uint8_t accidental;
    };
    // The sign of the value picks the accidental and its size the count: -3 gives three flats, 2
    // gives two sharps. Zero is reported as flats with count 0, and -40 is held to the limit of 7.
    const TKey keys[] = {{-3, 3, CKeySignatureChunk::kFlats}, {0, 0, CKeySignatureChunk::kFlats},
                         {2, 2, CKeySignatureChunk::kSharps}, {-40, 7, CKeySignatureChunk::kFlats}};
    TDescription description(4, 1, 2);
    description.info.insertClefs = true;
    for (int32_t i = 0; i < 4; ++i) {
        // valuesA holds the clefs and valuesB the keys, both indexed by staff. One staff differs
        // in its clef, so a table read at a fixed index would fail.
        description.info.valuesA[static_cast<size_t>(i)] = i == 1 ? CClefChunk::kBass : CClefChunk::kAlto;
        description.info.valuesB[static_cast<size_t>(i)] = keys[i].value;
    }
    const CPart* part = CreatePart(doc, description);
    ASSERT_NE(part, nullptr);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(keys[i].value);
        const CMeasure* first = part->GetSystemManager()->GetStaff(i)->GetMeasure(0);
        ASSERT_NE(first->FindClefAtStart(), nullptr);
        EXPECT_EQ(first->FindClefAtStart()->GetKind(), i == 1 ? CClefChunk::kBass : CClefChunk::kAlto);
        // Holds for the staff with key value 0 as well: it gets a signature of its own with no
        // accidentals, rather than none.
        ASSERT_TRUE(first->OwnsKeySignature());
        EXPECT_EQ(first->GetKeySignature()->GetCount(), keys[i].count);
        EXPECT_EQ(first->GetKeySignature()->GetKind(), keys[i].accidental);
    }
}

TEST_F(NewPartSettingsTest, TheSingleClefKindTakesTheSecondClefAndNoKeys) {
    TDescription description(3, 1, 1);
    // With this system type the tables are read differently: one clef serves all the staves and
    // the keys are left out.
    description.info.systemType = CNewScoreInfo::kCustomTemplate;
    description.info.insertClefs = true;
    // Only entry 1 is set. Staves 0 and 2 must also show the tenor clef, which proves that the
    // table is not read per staff.
    description.info.valuesA[1] = CClefChunk::kTenor;
    // Keys are filled in on purpose, so that their absence below comes from the system type and
    // not from empty values.
    description.info.valuesB.fill(3);
    const CPart* part = CreatePart(doc, description);
    ASSERT_NE(part, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        const CMeasure* first = part->GetSystemManager()->GetStaff(i)->GetMeasure(0);
        ASSERT_NE(first->FindClefAtStart(), nullptr);
        EXPECT_EQ(first->FindClefAtStart()->GetKind(), CClefChunk::kTenor);
        EXPECT_FALSE(first->OwnsKeySignature());
    }
}

// The spacings are chosen to give fractions, which are cut off and not rounded up: 10 x 0.5 / 10 x
// 127 = 63.5 becomes 63, and 25 / 10 x 127 = 317.5 becomes 317.
TEST_F(NewPartSettingsTest, PaddingsAndStartMarginsComeFromTenthsOfAPoint) {
    TDescription description(1, 1, 1);
    description.info.staffSpacing = 10;
    description.info.lineSpacing = 25;
    const CPart* part = CreatePart(doc, description);
    ASSERT_NE(part, nullptr);
    const CMeasure* measure = part->GetSystemManager()->GetStaff(0)->GetMeasure(0);
    EXPECT_EQ(measure->GetParam(CMeasure::kParamLeftPadding), 63);
    EXPECT_EQ(measure->GetParam(CMeasure::kParamRightPadding), 63);
    EXPECT_EQ(measure->GetParam(CMeasure::kParamStartMargin), 317);
}

// The clef and key tables hold 64 staves: a description of more makes no part.
TEST_F(NewPartSettingsTest, MoreStavesThanTheTablesHoldAreRefused) {
    TDescription description(65, 1, 1);
    description.info.insertClefs = true;
    EXPECT_EQ(CreatePart(doc, description), nullptr);
    EXPECT_EQ(doc.GetScore()->GetPartCount(), 0);
    // The refusal must come without an undo step, or the user could undo something that never
    // happened.
    EXPECT_FALSE(doc.GetHistory().CanUndo());

    // The limit itself is allowed: 64 staves use the indexes 0 to 63.
    TDescription most(64, 1, 1);
    most.info.insertClefs = true;
    CPart* part = CreatePart(doc, most);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetSystemManager()->GetStaffCount(), 64);

    // A part that has grown past the tables afterwards keeps its settings.
    CUndoTransaction direct(&doc, nullptr, &doc.GetIdCounter());
    // Adds a 65th staff at index 64, the first index that the clef and key tables do not have.
    part->GetSystemManager()->CreateStaff(&direct, 0, 64);
    CMeasure* last = part->GetSystemManager()->GetStaff(64)->GetMeasure(0);
    // A marker value: if the settings were applied to the staves before the count is checked, it
    // would be overwritten.
    last->SetParam(CMeasure::kParamLeftPadding, 77);
    EXPECT_FALSE(part->ApplyStaffSettings(&direct, most.info));
    EXPECT_EQ(last->GetParam(CMeasure::kParamLeftPadding), 77);
    EXPECT_EQ(last->FindClefAtStart(), nullptr);
}

// ---- Unify Score

class PartWideTest : public ::testing::Test {
protected:
    // Two staves by eight columns. Two staves are the least that can show a difference between
    // per-staff and per-column behaviour.
    PartWideTest() : model(2, 8) {}

    void SetTime(int32_t column, int32_t numerator, int32_t denominator) {
        // Set-up runs in a transaction of its own instead of T(). The tests expect a single Undo
        // to take back the tested change and leave these signatures in place.
        CUndoTransaction direct(&model.doc, nullptr, &model.doc.GetIdCounter());
        direct.Begin(0);
        model.Column(column)->SetTimeSignature(&direct, numerator, denominator);
        direct.Commit();
    }
    // The transaction for the operation under test. Most part methods called with it open and name
    // their own step; the layout setters are bracketed by the test itself.
    CUndoTransaction& T() { return model.Transaction(); }
    std::string LastStep() { return LastStepName(model.doc); }

    TColumnScore model;
};

TEST_F(PartWideTest, UnifyTimeSignaturesKeepsOnlyTheFirstColumns) {
    SetTime(0, 3, 4);
    // Columns 0 to 4 now share the 3/4 object and columns 5 to 7 the 2/4 one.
    SetTime(5, 2, 4);
    CTimeSignatureChunk* first = model.Column(0)->GetTimeSignature();
    model.part->UnifyTimeSignatures(&T());
    EXPECT_EQ(LastStep(), "Unify Score");
    // Pointer equality shows that the later columns are joined to the first signature itself, not
    // given equal copies.
    for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(model.Column(c)->GetTimeSignature(), first) << c;
    EXPECT_EQ(first->GetNumerator(), 3);
    EXPECT_EQ(first->GetBeatValue(), 4);

    ASSERT_TRUE(model.doc.GetHistory().Undo());
    const CTimeSignatureChunk* back = model.Column(5)->GetTimeSignature();
    ASSERT_NE(back, nullptr);
    // After undo column 5 must again be the column where its signature begins, not merely show the
    // right numbers. Column 4 still has the first one, so the border is back between 4 and 5.
    EXPECT_TRUE(back->IsFirstUser(model.Column(5)));
    EXPECT_EQ(back->GetNumerator(), 2);
    EXPECT_EQ(model.Column(4)->GetTimeSignature(), first);
    ASSERT_TRUE(model.doc.GetHistory().Redo());
    EXPECT_EQ(model.Column(5)->GetTimeSignature(), model.Column(0)->GetTimeSignature());
}

// The model starts without any time signature, so there is nothing to spread. One is made in the
// first column and shared up to the last.
TEST_F(PartWideTest, UnifyTimeSignaturesGivesAPartWithoutOneCommonTime) {
    model.part->UnifyTimeSignatures(&T());
    const CTimeSignatureChunk* signature = model.Column(0)->GetTimeSignature();
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->GetNumerator(), 4);
    EXPECT_EQ(signature->GetBeatValue(), 0);
    EXPECT_EQ(model.Column(7)->GetTimeSignature(), signature);
}

// Keys by the first measure of each staff or by the topmost staff of each column, and clefs; the
// redundant key and the repeated clef go first.
TEST_F(PartWideTest, UnifyScoreKeepsTheOpeningKeysAndClefsInOneStep) {
    CUndoTransaction direct(&model.doc, nullptr, &model.doc.GetIdCounter());
    direct.Begin(0);
    model.Measure(0, 0)->SetKeySignature(&direct, 2, CKeySignatureChunk::kSharps, false);
    // Repeats the key already in force from column 0, so it must go in both cases below, while the
    // three flats in column 4 are a real change.
    model.Measure(2, 0)->SetKeySignature(&direct, 2, CKeySignatureChunk::kSharps, false);
    model.Measure(4, 0)->SetKeySignature(&direct, 3, CKeySignatureChunk::kFlats, false);
    model.Measure(0, 1)->SetKeySignature(&direct, 1, CKeySignatureChunk::kFlats, false);
    CClefChunk::InsertClef(&direct, model.Measure(0, 0), 0, direct.NextObjectId());
    // The first clef stays as inserted and reads back as treble; this one is changed to bass so
    // that the two can be told apart after undo.
    CClefChunk::InsertClef(&direct, model.Measure(3, 0), 0, direct.NextObjectId())->ChangeKind(&direct, CClefChunk::kBass);
    direct.Commit();
    // Per staff, the key counts written in the measures (-1: none of its own).
    using TKeys = std::vector<std::vector<int32_t>>;
    auto writtenKeys = [&]() {
        TKeys keys(2);
        for (int32_t staff = 0; staff < 2; ++staff) {
            for (int32_t column = 0; column < 8; ++column) {
                const CMeasure* measure = model.Measure(column, staff);
                // Ownership is asked first because a measure can have a key in force that was
                // written earlier. The mark is -1 since 0 is a valid count.
                keys[staff].push_back(measure->OwnsKeySignature() ? measure->GetKeySignature()->GetCount() : -1);
            }
        }
        return keys;
    };
    const TKeys before = writtenKeys();
    struct TCase {
        bool fromFirstMeasure;
        TKeys keys;
    };
    const TCase cases[] = {
        {true, {{2, -1, -1, -1, -1, -1, -1, -1}, {1, -1, -1, -1, -1, -1, -1, -1}}},
        // Every column follows its top staff; the repeated key of the third column still goes.
        {false, {{2, -1, -1, -1, 3, -1, -1, -1}, {2, -1, -1, -1, 3, -1, -1, -1}}},
    };
    // Both cases run on the same model. The Undo that ends each pass restores the starting keys
    // and clefs for the next one.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fromFirstMeasure);
        CPart::TUnifyOptions options;
        options.keySignatures = true;
        options.keysFromFirstMeasure = c.fromFirstMeasure;
        options.clefs = true;
        model.part->UnifyScore(&T(), options);
        EXPECT_EQ(LastStep(), "Unify Score");
        EXPECT_EQ(writtenKeys(), c.keys);
        for (int32_t column = 1; column < 8; ++column) EXPECT_EQ(model.Measure(column, 0)->FindClefAtStart(), nullptr);
        ASSERT_NE(model.Measure(0, 0)->FindClefAtStart(), nullptr);
        EXPECT_EQ(model.Measure(0, 0)->FindClefAtStart()->GetKind(), CClefChunk::kTreble);

        ASSERT_TRUE(model.doc.GetHistory().Undo());
        EXPECT_EQ(writtenKeys(), before);
        ASSERT_NE(model.Measure(3, 0)->FindClefAtStart(), nullptr);
        EXPECT_EQ(model.Measure(3, 0)->FindClefAtStart()->GetKind(), CClefChunk::kBass);
    }
}

// Spacing: the other columns take the reference's parameter 0, and only the staves the reference
// laid out take its measures' values.
TEST_F(PartWideTest, UnifyColumnLayoutCopiesTheReferenceOfLaidOutStaves) {
    // Column 2 serves as reference, so a method that simply took the first column would fail.
    CSystem* reference = model.Column(2);
    reference->SetParam(0, 900);
    for (int32_t s = 0; s < 2; ++s) {
        CMeasure* measure = reference->GetMeasure(s);
        measure->SetLaidOut(s == 0);
        // Staff 0 gets 100 to 103 and staff 1 gets 200 to 203 in the parameters 0 to 3. A 200
        // turning up in another column would mean that the staff not laid out was copied too.
        for (int32_t index = 0; index < 4; ++index) measure->SetParam(index, 100 * (s + 1) + index);
    }
    const int32_t untouched = model.Measure(5, 1)->GetParam(CMeasure::kParamLeftPadding);
    CMeasure* sixth = model.Measure(5, 0);
    // The line count lies outside the four copied parameters and has to survive the change.
    sixth->SetParam(CMeasure::kParamLineCount, 3);
    CPart::TUnifyOptions options;
    options.spacing = true;
    options.spacingReference = reference;
    model.part->UnifyScore(&T(), options);
    EXPECT_EQ(model.doc.GetHistory().CountUndoable(), 1);
    EXPECT_EQ(LastStep(), "Unify Score");
    for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(model.Column(c)->GetParam(0), 900) << c;
    EXPECT_EQ(sixth->GetParam(CMeasure::kParamLeftPadding), 100);
    EXPECT_EQ(sixth->GetParam(CMeasure::kParamRightPadding), 101);
    EXPECT_EQ(sixth->GetParam(CMeasure::kParamStartMargin), 102);
    EXPECT_EQ(sixth->GetParam(CMeasure::kParamVertical), 103);
    EXPECT_EQ(sixth->GetParam(CMeasure::kParamLineCount), 3);
    EXPECT_EQ(model.Measure(5, 1)->GetParam(CMeasure::kParamLeftPadding), untouched);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(model.Column(5)->GetParam(0), 0);
    EXPECT_EQ(sixth->GetParam(CMeasure::kParamStartMargin), CMeasure::kDefaultStartMargin);
}

// ---- Layout values

TEST_F(PartWideTest, LayoutValuesReachEveryColumnAndMeasureInOneStep) {
    for (int32_t c = 0; c < 8; ++c) {
        // The null transaction keeps these values out of the history, so Undo returns to them. The
        // start margin varies by column: 30 + 3 = 33 in column 3.
        for (int32_t s = 0; s < 2; ++s) model.Measure(c, s)->SetMargins(nullptr, 10, 20, 30 + c);
    }
    // The three setters are joined into one step by this Begin and the Commit after them.
    T().Begin(0);
    // The left and right paddings differ by one so that swapping them would be noticed.
    model.part->SetColumnDefaults(&T(), 914, 2743, 2742);
    model.part->SetMeasureStartMargins(&T(), 457);
    model.part->SetColumnIndents(&T(), 5000);
    T().Commit();
    EXPECT_EQ(model.doc.GetHistory().CountUndoable(), 1);
    for (int32_t c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(model.Column(c)->GetParam(0), 914);
        EXPECT_EQ(model.Column(c)->GetParam(1), c == 0 ? 5000 : 0);
        EXPECT_EQ(model.Column(c)->GetParam(2), 0);
        EXPECT_EQ(model.Measure(c, 1)->GetParam(CMeasure::kParamLeftPadding), 2743);
        EXPECT_EQ(model.Measure(c, 1)->GetParam(CMeasure::kParamRightPadding), 2742);
        EXPECT_EQ(model.Measure(c, 1)->GetParam(CMeasure::kParamStartMargin), 457);
    }
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(model.Column(0)->GetParam(1), 0);
    EXPECT_EQ(model.Measure(3, 0)->GetParam(CMeasure::kParamLeftPadding), 10);
    EXPECT_EQ(model.Measure(3, 0)->GetParam(CMeasure::kParamStartMargin), 33);
}

TEST_F(PartWideTest, ScaleLayoutScalesThePageTemplatesWithTheColumns) {
    CPageTemplates templates;
    templates.AddPageFormat(CPageFormat());
    model.part->SetPageTemplates(templates);
    model.Column(1)->SetWidth(10000);
    // The factor is a percentage: 50 takes the width of column 1 from 10000 to 5000 and halves the
    // page width and margins with it.
    model.part->ScaleLayout(&T(), 50);
    EXPECT_EQ(LastStep(), "Format score");
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 5000);
    EXPECT_EQ(model.part->GetPageTemplates().pageFormats[0].width, CPageFormat().width / 2);
    EXPECT_EQ(model.part->GetPageTemplates().defaultFormats[0].leftMargin, CPageFormat().leftMargin / 2);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    // Compares the whole set of templates, so one undo must restore the pages together with the
    // column widths.
    EXPECT_EQ(model.part->GetPageTemplates(), templates);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 10000);
}

TEST_F(PartWideTest, ChangedPageTemplatesAreOneNamedStep) {
    CPageTemplates templates;
    templates.layoutMode = 2;
    EXPECT_TRUE(model.part->ChangePageTemplates(&T(), templates, true));  // no layout: nothing to rescale
    EXPECT_EQ(LastStep(), "Page settings");
    EXPECT_EQ(model.part->GetPageTemplates().layoutMode, 2);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(model.part->GetPageTemplates().layoutMode, 1);
}

TEST_F(PartWideTest, EveryColumnIsSpacedAndThePartLaidOutFromIt) {
    qvtest::CRecordingLayout layout;
    model.doc.GetScore()->AttachLayout(&layout);
    model.part->RelayoutColumnsFrom(&T());
    // Detached before the first assertion: a failing ASSERT leaves the function, and the score
    // would then still point to a layout that is already destroyed.
    model.doc.GetScore()->AttachLayout(nullptr);
    ASSERT_EQ(layout.spaced.size(), 8u);
    ASSERT_EQ(layout.parts.size(), 8u);
    for (int32_t c = 0; c < 8; ++c) {
        EXPECT_EQ(layout.spaced[c].target, model.Column(c));
        EXPECT_EQ(layout.spaced[c].transaction, &T());
        // One part layout is recorded for each column, in order, starting from that column's
        // index.
        EXPECT_EQ(layout.parts[c].value, c);
    }
}

// ---- Multi-measure rests

TEST_F(PartWideTest, AMultiRestOfFourBecomesFourColumns) {
    model.manager->UpdateMeasureNumbers();
    CUndoTransaction direct(&model.doc, nullptr, &model.doc.GetIdCounter());
    model.Column(2)->SetMultiRest(&direct, 4);
    // The numbers are not read until they have been worked out again, as the rest of 4 moves the
    // following column from one number further to four.
    model.manager->UpdateMeasureNumbers();
    EXPECT_EQ(model.Column(3)->GetMeasureNumber(), model.Column(2)->GetMeasureNumber() + 4);
    const uint32_t rest = model.Column(2)->GetId();
    model.part->ExpandMultiRests(&T());
    EXPECT_EQ(LastStep(), "Delete multi-measure rest symbol");
    // The column with the rest stays as the first of the four, so three are added: 8 + 3 = 11. Its
    // id is unchanged for the same reason.
    ASSERT_EQ(model.manager->GetSystemCount(), 11);
    EXPECT_EQ(model.Column(2)->GetId(), rest);
    for (int32_t c = 0; c < 11; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(model.Column(c)->GetMultiRestCount(), 0);
        EXPECT_EQ(model.Column(c)->GetMeasureNumber(), model.Column(0)->GetMeasureNumber() + c);
        EXPECT_EQ(model.Column(c)->GetMeasureCount(), 2);
    }
    // Column 4 is one of the three inserted, and its second staff must be visible like the rest.
    EXPECT_TRUE(model.Measure(4, 1)->IsVisible());
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    ASSERT_EQ(model.manager->GetSystemCount(), 8);
    EXPECT_EQ(model.Column(2)->GetMultiRestCount(), 4);
    ASSERT_TRUE(model.doc.GetHistory().Redo());
    EXPECT_EQ(model.manager->GetSystemCount(), 11);
}

// ---- Part-wide forms

TEST_F(PartWideTest, PreselectedStemsOfEveryStaffFlipAndThePreselectionIsCleared) {
    CUndoTransaction direct(&model.doc, nullptr, &model.doc.GetIdCounter());
    std::vector<CDurationChunk*> stems;
    for (int32_t staff = 0; staff < 2; ++staff) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&direct, model.Measure(3, staff), 1000);
        stems.push_back(CStemChunk::InsertInVoice(&direct, event, 0, 5));
        CNoteChunk::InsertOnStem(&direct, static_cast<CStemChunk*>(stems.back()), 0x88004);
    }
    // With nothing preselected the method reports that it did nothing.
    EXPECT_FALSE(model.part->FlipPreselectedStems(&T()));
    const bool up = stems[1]->GetStemDirection();
    // The stem is chosen in the second staff, so a search that stopped at the first would miss it.
    // The measure is marked as well, and that mark must be gone afterwards.
    stems[1]->SetPreselected();
    model.Measure(3, 1)->SetPreselected();
    EXPECT_TRUE(model.part->FlipPreselectedStems(&T()));
    EXPECT_EQ(LastStep(), "Flip selected stems");
    EXPECT_NE(stems[1]->GetStemDirection(), up);
    EXPECT_FALSE(model.Measure(3, 1)->IsPreselected());
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(stems[1]->GetStemDirection(), up);
}

TEST_F(PartWideTest, StaffTemplatesAreRemappedInsideTheTableOnly) {
    model.Staff(0)->SetInstrumentIndex(1);
    model.Staff(1)->SetInstrumentIndex(7);
    // The old index looks up the new one: 1 becomes 4. Index 7 lies past the three entries and
    // stays as it is.
    model.part->RemapStaffTemplates(&T(), {0, 4, 2});
    EXPECT_EQ(LastStep(), "Paste");
    EXPECT_EQ(model.Staff(0)->GetInstrumentIndex(), 4);
    EXPECT_EQ(model.Staff(1)->GetInstrumentIndex(), 7);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(model.Staff(0)->GetInstrumentIndex(), 1);
}

TEST(PartWideFormsTest, StaffCountTestsAndAlignmentWithoutChunks) {
    struct TCase {
        int staves;
        bool fewerThanMax;
        bool several;
    };
    // 1 and 2 lie on either side of the test for several staves, and 100 already no longer counts
    // as fewer than the maximum.
    for (const TCase& c : {TCase{1, true, false}, TCase{2, true, true}, TCase{100, false, true}}) {
        SCOPED_TRACE(c.staves);
        TColumnScore model(c.staves, 1);
        EXPECT_EQ(model.part->HasFewerThanMaxStaves(), c.fewerThanMax);
        EXPECT_EQ(model.part->HasSeveralStaves(), c.several);
        // The model holds no chunk with this tag, so there is nothing to align and the answer is
        // false whatever the staff count.
        EXPECT_FALSE(model.part->AlignChunksOfTag(&model.Transaction(), enf::Tag("text"), false));
    }
}

}  // namespace
