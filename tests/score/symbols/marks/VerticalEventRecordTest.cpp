/*
 * Feeds hand-built records to the loader and checks how a vertical event column gets its voices,
 * measure and arpeggio, then writes it back and compares bytes. The small cases build a stream
 * with TBytes and look up loaded objects by their place in it, so moving a record shifts the At()
 * indices. The last case goes the other way: it edits a model, numbers it in record order, writes
 * it, wraps the bytes in score, part and staff records and reads them into a second score.
 * DescribeEvent reduces both measures to plain values for the comparison.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "score/stream/EnfIdCounter.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/containers/Score.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/symbols/StreamLoad.h"

namespace {

using qvtest::Bytes;
using qvtest::MeasureBody;
using qvtest::TBytes;

// A hidden-less eighth rest of the given column and voice, on the middle line.
Bytes EventRestBody(uint32_t event, uint8_t voice) {
    // The voice goes in twice, first as the slot itself and later as voice + 1, so voice 3 writes
    // 3 and then 4. The fields add up to 19 bytes, and their order is the format: the tests also
    // compare these bytes with what the writer produces.
    return TBytes()
        .U32(event)
        .U8(voice)
        .U8(0xFF)  // no fixed voice
        .U16(5)    // eighth
        .U8(0)     // no dot
        .U8(voice + 1)
        .U8(0)     // no fermata
        .U8(0x32)  // fermata tempo 50
        .U8(0)     // shown
        .U16(0xFFFF)
        .U32(0x00088004);
}

// Column 30 at 0x1000, a grace column with rests in voices 1 and 3 and arpeggio 77 (its record
// follows the voices).
Bytes ColumnWithRests() {
    // The vert body holds measure id, position, grace flag, the four voice ids by slot (0 for an
    // empty one), the arpeggio id and a closing byte. The same bytes serve as input and as
    // expected output, so the records must stand in the order the writer uses: column, voices by
    // slot, arpeggio.
    return TBytes()
        .Record("vert", 30, TBytes().U32(20).U32(0x1000).U8(1).U32(0).U32(31).U32(0).U32(32).U32(77).U8(0))
        .Record("rest", 31, EventRestBody(30, 1))
        .Record("rest", 32, EventRestBody(30, 3))
        .Record("arpg", 77, TBytes().U32(30).U32(0).U32(0).U8(1).U32(0x8008).U32(0x8002).U8(64));
}

using qvtest::TStreamLoad;

// The factory's result is a temporary that owns the object, so the cast pointer is good only until
// the end of this statement and must not be kept.
TEST(VerticalEventRecord, TheFactoryMakesAColumn) {
    EXPECT_NE(dynamic_cast<CVerticalEventChunk*>(CObjectFactory::Create(enf::Tag("vert"), 1).get()), nullptr);
}

TEST(VerticalEventRecord, AColumnTakesTheVoicesItsRecordNames) {
    TBytes stream;
    // Places in the stream, as used by At(): 0 measure 20, 1 column 30, 2 rest 31, 3 rest 32, 4
    // arpeggio 77, 5 column 33, 6 rest 34.
    stream.Record("meas", 20, MeasureBody({30, 33}));
    stream.Append(ColumnWithRests());
    // Column 33 names rest 34, whose own record names column 30: nobody takes it, and the column,
    // left without voices, goes.
    stream.Record("vert", 33, TBytes().U32(20).U32(0x5000).U8(0).U32(34).U32(0).U32(0).U32(0).U32(0).U8(0));
    // Rest 34 claims voice 0 of column 30, but that column's own record has 0 in the slot. Both
    // sides have to agree, so slot 0 stays empty below.
    stream.Record("rest", 34, EventRestBody(30, 0));
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read());

    auto* measure = dynamic_cast<CMeasure*>(load.At(0));
    auto* event = dynamic_cast<CVerticalEventChunk*>(load.At(1));
    ASSERT_NE(measure, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(load.At(5), nullptr);
    // The measure's record listed 30 and 33; removing column 33 also has to take it off this list.
    ASSERT_EQ(measure->GetChunks().size(), 1u);
    EXPECT_EQ(measure->GetChunks()[0], event);
    EXPECT_EQ(event->GetMeasure(), measure);
    EXPECT_EQ(event->GetPosition(), 0x1000);
    EXPECT_TRUE(event->IsGrace());
    EXPECT_EQ(event->GetArpeggioId(), 77u);
    // Slots 1 and 3 are filled because the ids in the record were 0, 31, 0, 32.
    const CScoreObject* expected[] = {nullptr, load.At(2), nullptr, load.At(3)};
    for (int32_t i = 0; i < CVerticalEventChunk::kVoices; ++i) {
        EXPECT_EQ(event->GetVoiceSlot(i), expected[i]) << "voice " << i;
        if (expected[i]) {
            EXPECT_EQ(event->GetVoiceSlot(i)->GetVerticalEvent(), event);
        }
    }
    EXPECT_EQ(event->FindLinkedChunk(load.At(3)->GetId()), load.At(3));

    // The measure's collection reaches the voices, not the rest nobody took.
    TObjectList reached;
    measure->CollectInto(reached);
    EXPECT_TRUE(reached.Contains(event));
    EXPECT_TRUE(reached.Contains(load.At(2)));
    EXPECT_TRUE(reached.Contains(load.At(3)));
    EXPECT_TRUE(reached.Contains(load.At(4)));
    EXPECT_FALSE(reached.Contains(load.At(6)));

    // Written again, the column and its voices give the bytes they came from.
    CEnfWriter writer;
    event->WriteRecord(writer);
    // The ids are part of the compared bytes, so this also shows that the load left the records'
    // ids as they were.
    EXPECT_EQ(writer.GetBuffer(), ColumnWithRests());
}

TEST(VerticalEventRecord, AnEmptyColumnThatItsMeasureDoesNotListIsDeletedOnce) {
    // Column 30 names measure 20, which does not list it, and has no voices: no measure holds it,
    // so it cannot leave one; the loader deletes it with what nothing reaches.
    TBytes stream;
    stream.Record("meas", 20, MeasureBody({}));
    stream.Record("vert", 30, TBytes().U32(20).U32(0x1000).U8(0).U32(0).U32(0).U32(0).U32(0).U32(0).U8(0));
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read());
    // Column 33 in the test above was listed by its measure and was gone after Read. This one is
    // not listed, so it is still there to be looked at here.
    auto* event = dynamic_cast<CVerticalEventChunk*>(load.At(1));
    ASSERT_NE(event, nullptr);
    // The record's measure id alone makes no link: without an entry in the measure's list the
    // pointer stays null.
    EXPECT_EQ(event->GetMeasure(), nullptr);
    EXPECT_TRUE(dynamic_cast<CMeasure*>(load.At(0))->GetChunks().empty());
}

TEST(VerticalEventRecord, ASelectionWritesOnlyTheSelectedVoices) {
    TBytes stream;
    stream.Record("meas", 20, MeasureBody({30}));
    stream.Append(ColumnWithRests());
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read());
    auto* event = dynamic_cast<CVerticalEventChunk*>(load.At(1));
    ASSERT_NE(event, nullptr);
    event->GetVoiceSlot(3)->SetSelected(true);

    CEnfWriter writer;
    // With true as second argument the unselected rest 31 is left out and its id is written as 0,
    // so no id points at a record that is not written. Rest 32 keeps slot 3 rather than moving up.
    // The arpeggio goes the same way: its id becomes 0 and its record is dropped.
    event->WriteRecord(writer, true);
    const Bytes expected =
        TBytes()
            .Record("vert", 30, TBytes().U32(20).U32(0x1000).U8(1).U32(0).U32(0).U32(0).U32(32).U32(0).U8(0))
            .Record("rest", 32, EventRestBody(30, 3));
    EXPECT_EQ(writer.GetBuffer(), expected);
}

// Current-version string item: code page 1252, count, bytes.
TBytes& String(TBytes& bytes, const std::string& text) {
    // "P" becomes the byte 1, a two-byte count of 1 and the byte 0x50. The buffer is returned so
    // that the caller can go on chaining fields.
    bytes.U8(1).U16(uint32_t(text.size()));
    for (char c : text) bytes.U8(uint8_t(c));
    return bytes;
}

Bytes EventScoreRecord(uint32_t part) {
    return TBytes().Record("scor", 0, qvtest::ScoreRecordBody({part}, enf::kVersionCurrent));
}

Bytes EventPartRecord(uint32_t id, uint32_t staff, uint32_t column) {
    TBytes body;
    String(body, "P").U8(1).U8(0).U32(0).U32(0);
    body.U16(1).U16(0).U16(0);
    // These four blocks carry no count of their own; the zero after the loop counts only what
    // would follow them.
    for (int i = 0; i < 4; ++i) {
        body.U32(0x2000).U32(0x3000).U32(1).U32(2).U32(3).U32(4).U8(0).U8(0);
        String(body, "").U8(0).U32(0).U32(0).U32(0).U32(0);
    }
    body.U32(0);  // no further page formats
    // The ids tie the part to its staff and its column, so they must be the ids under which those
    // records appear in the same stream.
    body.Ids({staff}).Ids({column});
    body.U16(0);  // no page images
    return TBytes().Record("part", id, body);
}

TEST(VerticalEventRecord, AColumnOutsideEveryMeasureGoesWithItsVoices) {
    // The column names a measure that is not there: the loader deletes it, and its voices with it.
    TBytes file;
    file.Record("scor", 0, qvtest::ScoreRecordBody({}, enf::kVersionCurrent, ""));
    file.Record("vert", 30, TBytes().U32(99).U32(0x1000).U8(0).U32(31).U32(32).U32(0).U32(0).U32(0).U8(0));
    file.Record("rest", 31, EventRestBody(30, 0));
    file.Record("rest", 32, EventRestBody(30, 1));
    // Declared before the score, the counter is destroyed after it, so the pointer handed to
    // AttachDocument stays good for the score's whole life.
    CObjectIdCounter counter;
    CScore loaded;
    loaded.AttachDocument(nullptr, &counter);
    std::string error;
    // A column naming the absent measure 99 does not make the read fail; the column is dropped and
    // ReadObjects still returns true.
    ASSERT_TRUE(loaded.ReadObjects(*qvtest::ReaderOver(file), &error)) << error;
    EXPECT_EQ(loaded.GetPartCount(), 0);
}

struct TEventHead {
    uint32_t id;
    int32_t pitch;
    uint8_t accidental;
    bool operator==(const TEventHead&) const = default;
};

// One voice slot as plain values. An empty slot keeps the defaults, with tag 0, so a voice lost or
// gained in the stream shows up as a difference.
struct TEventVoice {
    uint32_t tag = 0;
    uint32_t id = 0;
    int32_t code = 0;
    int32_t dots = 0;
    std::vector<TEventHead> heads;
    CArticulationSet marks;
    bool operator==(const TEventVoice&) const = default;
};

struct TColumn {
    uint32_t id;
    int32_t position;
    std::vector<TEventVoice> voices;
    bool operator==(const TColumn&) const = default;
};

// What the measure holds: each column with its voices, slot by slot.
std::vector<TColumn> DescribeEvent(const CMeasure& measure) {
    std::vector<TColumn> columns;
    for (const CMeasureChunk* chunk : measure.GetChunks()) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
        if (!event) continue;
        TColumn column{event->GetId(), event->GetPosition(), {}};
        for (int32_t i = 0; i < CVerticalEventChunk::kVoices; ++i) {
            // A fresh value for each slot, pushed even when the slot is empty, keeps the index in
            // voices equal to the slot number.
            TEventVoice voice;
            if (const CDurationChunk* chunk = event->GetVoiceSlot(i)) {
                voice.tag = chunk->GetTag();
                voice.id = chunk->GetId();
                voice.code = chunk->GetDurationCode();
                voice.dots = chunk->GetDots();
                // A rest is not a stem, so its heads and marks stay empty. For a stem the heads
                // are taken in chord order, and since vectors compare element by element, a
                // changed order counts as a difference.
                if (const auto* stem = dynamic_cast<const CStemChunk*>(chunk)) {
                    voice.marks = stem->GetArticulations();
                    for (CNoteChunk* head = stem->GetFirstNote(); head; head = stem->GetNextNote(head)) {
                        voice.heads.push_back({head->GetId(), head->GetPitch(), head->GetAccidental()});
                    }
                }
            }
            column.voices.push_back(voice);
        }
        columns.push_back(column);
    }
    return columns;
}

TEST(VerticalEventRecord, AMeasureOfChordsAndRestsSurvivesTheStream) {
    qvtest::TColumnScore model{1, 1};
    CMeasure* measure = model.Measure(0, 0);
    CUndoTransaction& t = model.Transaction();
    t.Begin(44030);
    auto* first = new CVerticalEventChunk(model.doc.GetIdCounter().Next());
    first->SetPosition(0x1000);
    // The measure takes ownership here; the raw pointer is kept because the voices are inserted
    // through it afterwards.
    ASSERT_TRUE(measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(first)));
    auto* chord = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, first, 0, 4));
    ASSERT_NE(chord, nullptr);
    CNoteChunk::InsertOnStem(&t, chord, 0x88000);
    CNoteChunk::InsertOnStem(&t, chord, 0x88001)->SetAccidentalUndoable(&t, CNoteChunk::kSharp);
    CNoteChunk::InsertOnStem(&t, chord, 0x88003)->SetAccidentalUndoable(&t, CNoteChunk::kFlat);
    chord->SetMarkUndoable(&t, CArticulationSet::kMarkStaccato, true);
    chord->SetMarkUndoable(&t, CArticulationSet::kMarkAccent, false);
    ASSERT_NE(CRestChunk::InsertInVoice(&t, first, 1, 3), nullptr);
    auto* second = new CVerticalEventChunk(model.doc.GetIdCounter().Next());
    second->SetPosition(0x4000);
    ASSERT_TRUE(measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(second)));
    auto* quarter = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, second, 0, 4));
    ASSERT_NE(quarter, nullptr);
    CNoteChunk::InsertOnStem(&t, quarter, 0x88002);
    t.Commit();

    // The loader numbers objects in record order: the model is numbered the same way first, so that
    // the loaded ids are the model's.
    CEnfWriter draft;
    // This first writing serves only to learn the order of the records; its ids are the old ones,
    // so its bytes are not used in the file.
    model.manager->WriteColumnRecords(draft, false);
    TObjectList all;
    model.doc.GetScore()->CollectInto(all);
    std::map<uint32_t, CScoreObject*> byId;
    for (CScoreObject* object : all) byId[object->GetId()] = object;
    TObjectList ordered;
    // Part and staff come first because their records precede the column records in the file put
    // together below.
    ordered.Append(model.part);
    ordered.Append(model.Staff(0));
    const Bytes& records = draft.GetBuffer();
    // Each record starts with ten bytes: a four-byte tag, a two-byte length with the high byte
    // first, and a four-byte id. The length counts these ten bytes too, so a rest with a 19-byte
    // body has length 29 and the next record starts 29 bytes on.
    for (size_t at = 0; at + 10 <= records.size(); at += (records[at + 4] << 8) | records[at + 5]) {
        const uint32_t id =
            (records[at + 6] << 24) | (records[at + 7] << 16) | (records[at + 8] << 8) | records[at + 9];
        // Checked before the lookup, since operator[] would add a null object for an unknown id.
        ASSERT_EQ(byId.count(id), 1u) << id;
        ordered.Append(byId[id]);
    }
    CObjectIdCounter numbered;
    CEnfIdCounter(&numbered).AssignIds(ordered);
    // Taken after the renumbering, because the ids are part of what is compared.
    const std::vector<TColumn> built = DescribeEvent(*measure);
    ASSERT_EQ(built.size(), 2u);
    ASSERT_EQ(built[0].voices[0].heads.size(), 3u);

    // The model is written again now that its ids have changed; these are the bytes that go into
    // the file.
    CEnfWriter firstWriter;
    model.manager->WriteColumnRecords(firstWriter, false);
    TBytes file;
    file.Append(EventScoreRecord(model.part->GetId()));
    file.Append(EventPartRecord(model.part->GetId(), model.Staff(0)->GetId(), model.Column(0)->GetId()));
    file.Record("staf", model.Staff(0)->GetId(), qvtest::StaffBody(enf::kVersionCurrent, 0, {}));
    file.Append(firstWriter.GetBuffer());

    CObjectIdCounter counter;
    CScore loaded;
    loaded.AttachDocument(nullptr, &counter);
    std::string error;
    ASSERT_TRUE(loaded.ReadObjects(*qvtest::ReaderOver(file), &error)) << error;
    ASSERT_EQ(loaded.GetPartCount(), 1);
    CSystemManager* manager = loaded.GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetSystemCount(), 1);
    CMeasure* loadedMeasure = manager->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(loadedMeasure, nullptr);
    EXPECT_EQ(DescribeEvent(*loadedMeasure), built);

    CEnfWriter secondWriter;
    manager->WriteColumnRecords(secondWriter, false);
    // Equal descriptions cover only the fields DescribeEvent picks; equal bytes cover whatever the
    // column records hold.
    EXPECT_EQ(secondWriter.GetBuffer(), firstWriter.GetBuffer());
}

}  // namespace
