// A part of measure columns with barlines, clefs, keys and time signatures: built in code, changed
// under undo, written and read back through the stream.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/containers/Measure.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/ops/OpBarline.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

// What the signs of the part are, column by column.
std::string Describe(const CSystemManager& manager) {
    // Ids are written beside the values, so two descriptions are equal only if the signs also kept
    // their identity; a sign rebuilt under another id would show as a difference.
    std::string text;
    for (int32_t c = 0; c < manager.GetSystemCount(); ++c) {
        const CSystem* column = manager.GetSystem(c);
        text += "column " + std::to_string(column->GetId()) + " width " +
                std::to_string(column->GetNominalWidth());
        // Columns under one time signature share the object, so its id is repeated in each of
        // them, while the word starts tells where it begins.
        if (const CTimeSignatureChunk* time = column->GetTimeSignature()) {
            text += " time " + std::to_string(time->GetId()) + " " + std::to_string(time->GetNumerator()) +
                    "/" + std::to_string(time->GetBeatValue()) +
                    (column->StartsTimeSignature() ? " starts" : "");
        }
        // Read without a null check, so a column must have its end barline whenever it is
        // described.
        const CBarlineChunk* end = column->GetBarline(false);
        text += " end bar " + std::to_string(end->GetId()) + " kind " + std::to_string(end->GetKind()) + "\n";
        for (const CMeasure* measure : column->GetMeasures()) {
            // A staff's place in a column can be empty: deleting a single measure leaves the
            // column standing with null there.
            if (measure == nullptr) {
                text += "  no measure\n";
                continue;
            }
            text += "  measure " + std::to_string(measure->GetId());
            // Measures that merely share a key print nothing about it. Tests that care about the
            // sharing have to ask those measures directly, since the text does not change with it.
            if (measure->OwnsKeySignature()) {
                const CKeySignatureChunk* key = measure->GetKeySignature();
                text += " key " + std::to_string(key->GetId()) + " " + std::to_string(key->GetCount()) + "x" +
                        std::to_string(key->GetKind());
            }
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                // Chunks of other types are listed under the same word with kind -1, so texts take
                // part in the comparison by id, position and order too.
                const auto* clef = dynamic_cast<const CClefChunk*>(chunk);
                text += " clef " + std::to_string(chunk->GetId()) + "@" +
                        std::to_string(chunk->GetPosition()) + " kind " +
                        std::to_string(clef != nullptr ? clef->GetKind() : -1);
            }
            if (measure->GetEndClef() != nullptr)
                text += " ends in " + std::to_string(measure->GetEndClef()->GetId());
            text += "\n";
        }
    }
    return text;
}

TEST(ColumnEditTest, SignsOfAColumnUndoRedoAndSurviveTheStream) {
    // Two staves and three columns. Measure takes the column first and the staff second.
    qvtest::TColumnScore score(2, 3);
    const std::string plain = Describe(*score.manager);

    CUndoTransaction& t = score.Transaction();
    t.Begin(44000);
    CClefChunk* bass =
        CClefChunk::InsertClef(&t, score.Measure(0, 0), 0, static_cast<uint32_t>(t.NextObjectId()));
    ASSERT_NE(bass, nullptr);
    // Recorded in the same step as the insertion, so undo removes the clef outright and does not
    // stop at its first kind.
    bass->ChangeKind(&t, CClefChunk::kBass);
    ASSERT_NE(CClefChunk::InsertClef(&t, score.Measure(1, 0), 16000, static_cast<uint32_t>(t.NextObjectId())),
              nullptr);
    ASSERT_NE(score.Measure(0, 1)->SetKeySignature(&t, 3, CKeySignatureChunk::kFlats, false), nullptr);
    ASSERT_NE(score.Column(0)->SetTimeSignature(&t, 3, 4), nullptr);
    score.Column(0)->GetBarline(false)->SetParams(&t, CBarlineChunk::kParamKind, CBarlineChunk::kDouble);
    score.Column(1)->Resize(&t, 9000);
    t.Commit();
    const std::string built = Describe(*score.manager);
    // Guards the checks below: if the description did not notice the edits, comparing it after
    // undo would prove nothing.
    EXPECT_NE(built, plain);
    // Setting 3/4 on the first column gave the next column the same signature object, not one of
    // its own.
    EXPECT_EQ(score.Column(1)->GetTimeSignature(), score.Column(0)->GetTimeSignature());
    // The clef inserted in the first measure is still in force where the next one of that staff
    // begins.
    EXPECT_EQ(score.Measure(1, 0)->GetStartClef(), bass);

    CUndoHistory& history = score.doc.GetHistory();
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(Describe(*score.manager), plain);
    ASSERT_TRUE(history.Redo());
    // Redo has to bring back the same ids as well, because the description contains them.
    EXPECT_EQ(Describe(*score.manager), built);

    // Write the part's columns as the file holds them, then read them into a part with the same
    // staves.
    CEnfWriter writer;
    score.manager->WriteColumnRecords(writer, false);
    CEnfReader reader;
    reader.InitFromWriter(writer);
    TObjectList list;
    std::string error;
    // Gives a flat list of objects whose references are still ids; the steps below turn it into a
    // part again.
    ASSERT_TRUE(ReadObjectStream(list, reader, &error)) << error;

    // The new part and its staves take the ids of the old ones, because the column records refer
    // to them by those ids.
    CPart part(score.part->GetId());
    part.InitEmpty(nullptr);
    CSystemManager* manager = part.GetSystemManager();
    TObjectIdMap ids;
    list.BuildIdMap(ids);
    // The part and the staves are made here instead of being read, so they are added to the map by
    // hand. This must be finished before the references are resolved.
    ids.Insert(part.GetId(), &part);
    for (int32_t s = 0; s < score.manager->GetStaffCount(); ++s) {
        CStaff* staff = manager->InsertStaffAt(score.Staff(s)->GetId(), 0, s);
        ids.Insert(staff->GetId(), staff);
    }
    for (CScoreObject* object : list) object->ResolveRefLists(ids);
    int32_t placed = 0;
    for (CScoreObject* object : list) {
        if (object->GetTag() == CSystem::kTag) {
            // Columns are placed in the order of the stream, which is the order they had in the
            // part; other objects in the list are passed over.
            ASSERT_TRUE(manager->PlaceSystemAt(placed++, static_cast<CSystem*>(object)));
        }
    }
    // Neighbouring columns share barlines, so this waits until the columns stand side by side.
    manager->LinkSharedBarlines();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        // A staff keeps its own list of measures across the columns. It is rebuilt from the
        // columns, one entry for each, so that index c means the same column in both.
        std::vector<CMeasure*>& measures = manager->GetStaff(s)->GetMeasures();
        measures.clear();
        for (int32_t c = 0; c < manager->GetSystemCount(); ++c)
            measures.push_back(manager->GetSystem(c)->GetMeasure(s));
    }
    // Runs with references, columns, barlines and the staves' lists in place; the measures are
    // chained after it.
    for (CScoreObject* object : list) object->AfterLoad();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) manager->GetStaff(s)->ChainMeasures();

    // Equal text means that ids, widths, clefs, key, time signature and barline kinds came through
    // the stream unchanged.
    EXPECT_EQ(Describe(*manager), built);
}

}  // namespace

namespace {

// One staff with four columns, used to watch what becomes of a sign when the measure or column
// that holds it is deleted or changed.
class SignHandOverTest : public ::testing::Test {
protected:
    // Runs the action as one undo step; answers the description after it.
    std::string Step(const std::function<void(CUndoTransaction&)>& action) {
        CUndoTransaction& t = score.Transaction();
        t.Begin(44000);
        action(t);
        t.Commit();
        return Describe(*score.manager);
    }

    qvtest::TColumnScore score{1, 4};
};

TEST_F(SignHandOverTest, DeletingAMeasureHandsItsKeyAndClefChangeOn) {
    Step([&](CUndoTransaction& t) {
        score.Measure(1, 0)->SetKeySignature(&t, 2, CKeySignatureChunk::kSharps, false);
        CClefChunk* clef =
            CClefChunk::InsertClef(&t, score.Measure(1, 0), 12000, static_cast<uint32_t>(t.NextObjectId()));
        clef->ChangeKind(&t, CClefChunk::kBass);
    });
    // Shares the key with the two measures after it by hand and outside a step, so the deletion
    // meets a key that others still use. The description does not show this sharing.
    for (int c : {2, 3}) score.Measure(1, 0)->GetKeySignature()->AddUser(score.Measure(c, 0));
    const std::string before = Describe(*score.manager);
    const uint32_t deletedId = score.Measure(1, 0)->GetId();
    Step([&](CUndoTransaction& t) { score.Measure(1, 0)->Delete(&t); });
    CMeasure* next = score.Measure(2, 0);
    // Deleting a measure empties its place without moving the others, so index 2 still names the
    // measure that followed.
    EXPECT_EQ(score.Measure(1, 0), nullptr);
    // It shared the key before; now it has to own one, with the same two sharps.
    ASSERT_TRUE(next->OwnsKeySignature());
    EXPECT_EQ(next->GetKeySignature()->GetCount(), 2);
    EXPECT_EQ(next->GetKeySignature()->GetKind(), CKeySignatureChunk::kSharps);
    // The bass clef stood at 12000 inside the deleted measure. Its change of clef has to live on,
    // so it turns up at the start of the following one.
    ASSERT_NE(next->FindClefAtStart(), nullptr);
    EXPECT_EQ(next->FindClefAtStart()->GetKind(), CClefChunk::kBass);

    ASSERT_TRUE(score.doc.GetHistory().Undo());
    EXPECT_EQ(Describe(*score.manager), before);
    EXPECT_EQ(score.Measure(1, 0)->GetId(), deletedId);
}

TEST_F(SignHandOverTest, DeletingTheColumnThatStartsASignatureMovesItOn) {
    Step([&](CUndoTransaction& t) { score.Column(1)->SetTimeSignature(&t, 3, 4); });
    const std::string before = Describe(*score.manager);
    Step([&](CUndoTransaction& t) { score.Column(1)->Delete(&t); });
    // Here the whole column goes and the later ones move up: four become three, and index 1 now
    // names the former column 2.
    ASSERT_EQ(score.manager->GetSystemCount(), 3);
    CSystem* next = score.Column(1);
    ASSERT_TRUE(next->StartsTimeSignature());
    EXPECT_EQ(next->GetTimeSignature()->GetNumerator(), 3);
    EXPECT_EQ(next->GetTimeSignature()->GetBeatValue(), 4);
    // The signature goes forward only. The column before the deleted one had none and must not
    // gain it.
    EXPECT_EQ(score.Column(0)->GetTimeSignature(), nullptr);
    ASSERT_TRUE(score.doc.GetHistory().Undo());
    EXPECT_EQ(Describe(*score.manager), before);
}

TEST_F(SignHandOverTest, KeyChangeCanKeepTheFollowingMeasuresInTheirKey) {
    Step([&](CUndoTransaction& t) {
        score.Measure(0, 0)->SetKeySignature(&t, 1, CKeySignatureChunk::kFlats, false);
    });
    // The staff's key chain shares the signature with the following measures.
    CKeySignatureChunk* flats = score.Measure(0, 0)->GetKeySignature();
    for (int c : {1, 2, 3}) flats->AddUser(score.Measure(c, 0));
    Step([&](CUndoTransaction& t) {
        // The last argument is true here, unlike in the other calls: the change is confined to
        // this measure and those after it keep the key they had.
        score.Measure(1, 0)->SetKeySignature(&t, 3, CKeySignatureChunk::kSharps, true);
    });
    ASSERT_TRUE(score.Measure(1, 0)->OwnsKeySignature());
    EXPECT_EQ(score.Measure(1, 0)->GetKeySignature()->GetCount(), 3);
    // The measure before the change still uses the very same object, with its one flat.
    EXPECT_EQ(score.Measure(0, 0)->GetKeySignature(), flats);
    EXPECT_EQ(flats->GetCount(), 1);
    for (int c : {2, 3}) {
        // Count and kind are compared, not the pointer, so it does not matter to the test whether
        // these measures share the old signature or have one of their own.
        const CKeySignatureChunk* key = score.Measure(c, 0)->GetKeySignature();
        ASSERT_NE(key, nullptr) << c;
        EXPECT_EQ(key->GetCount(), 1) << c;
        EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kFlats) << c;
    }
}

}  // namespace

namespace {


// A line of columns deleted as one step, as System Remove deletes it: its columns hand their clef,
// key and time signature on to the column after them, and undo gives back the part's bytes, every
// symbol in its place and order, and the barlines that went with the columns.
TEST(LineDeleteUndoTest, ColumnsHandingTheirSignsOnComeBackAsTheyWere) {
    struct TCase {
        const char* name;
        int first;  // the line's first and last column
        int last;
        int signs;  // the column whose measures start with a clef, a key and symbols beside them
        // How the line goes: column by column (System Remove), or its measures selected whole and
        // the selection deleted; null for the first.
        void (*select)(qvtest::TColumnScore&, int first, int last);
    };
    // Marks the measures of both staves in each column of the range; DeleteSelectedColumns later
    // acts on these marks. It captures nothing, since a plain function pointer has to hold it.
    const auto wholeMeasures = [](qvtest::TColumnScore& score, int first, int last) {
        for (int i = first; i <= last; ++i) {
            for (CMeasure* measure : score.Column(i)->GetMeasures()) measure->SetFlagA();
        }
    };
    const TCase cases[] = {
        {"the first line, signs in its first column", 0, 1, 0, {}},
        {"the first line, signs in its last column", 0, 1, 1, {}},
        {"a middle line, signs in its first column", 1, 3, 1, {}},
        {"a line of one column", 2, 2, 2, {}},
        {"whole measures of two columns selected", 0, 1, 0, wholeMeasures},
        {"the symbols of a measure selected", 1, 1, 1,
         [](qvtest::TColumnScore& score, int first, int) {
             // Selects the symbols in the first staff alone, and not the measure, so this case
             // covers a selection smaller than a column.
             for (CMeasureChunk* chunk : score.Measure(first, 0)->GetChunks()) chunk->SetPreselected();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TColumnScore score{2, 5};
        CUndoTransaction& t = score.Transaction();
        t.Begin(44000);
        for (int s = 0; s < 2; ++s) {
            // The staves get different signs, treble with two sharps and bass with three, so a
            // sign handed to the wrong staff would be noticed.
            CMeasure* measure = score.Measure(c.signs, s);
            CClefChunk* clef = CClefChunk::InsertClef(&t, measure, 0, static_cast<uint32_t>(t.NextObjectId()));
            ASSERT_NE(clef, nullptr);
            clef->ChangeKind(&t, s == 0 ? CClefChunk::kTreble : CClefChunk::kBass);
            ASSERT_NE(measure->SetKeySignature(&t, 2 + s, CKeySignatureChunk::kSharps, false), nullptr);
        }
        ASSERT_NE(score.Column(c.signs)->SetTimeSignature(&t, 3, 4), nullptr);
        // A first ending opens at the line's last column: its barline goes with the line.
        ASSERT_TRUE(t.Add(std::make_unique<COpBarlineAltRepeatNum>(score.Column(c.last)->GetBarline(true), 1)));
        // Texts at the measures' start after the clef, and one later on.
        for (int s = 0; s < 2; ++s) {
            // Two texts share position 0 with the clef. Position cannot tell them apart, so undo
            // has to restore their order as well.
            for (int32_t position : {0, 0, 4000}) {
                ASSERT_TRUE(t.Add(std::make_unique<COpMeasureChunkIns>(score.Measure(c.signs, s), CTextChunk::kTag,
                                                                      position,
                                                                      static_cast<uint32_t>(t.NextObjectId()), 0)));
            }
        }
        t.Commit();
        const std::string before = Describe(*score.manager);
        // The selection is made before the recorded step, which then holds nothing but the
        // deletion.
        if (c.select != nullptr) c.select(score, c.first, c.last);
        qvtest::ExpectUndoRestores(score.doc, *score.part, [&](CUndoTransaction& step) {
            if (c.select != nullptr) {
                score.manager->DeleteSelectedColumns(&step);
                return;
            }
            // The index stays at the first column on purpose, because each deletion moves the next
            // one into its place. For columns 1 to 3, three deletions at index 1 remove the former
            // 1, 2 and 3; using i would skip columns.
            for (int i = c.first; i <= c.last; ++i) score.Column(c.first)->Delete(&step);
        });
        // The part is expected back in its undone state here, with its five columns and the same
        // text as before the deletion.
        EXPECT_EQ(Describe(*score.manager), before);
        EXPECT_EQ(score.manager->GetSystemCount(), 5);
    }
}

}  // namespace
