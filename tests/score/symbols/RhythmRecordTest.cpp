#include <gtest/gtest.h>

#include <random>
#include <set>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "tests/score/ScoreTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::ReaderOver;

// A quarter chord E4, F#4, (Ab)4 with a staccato above and a sforzato, as a version 585 file holds
// it: the stem record, then its three heads.
const Bytes kChord585 = {
    's', 't', 'e', 'm', 0x00, 0x3D, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00,  // vertical
                                                                                     // event id
                                                                                     // (none)
    0x00, 0xFF,                                            // voice 0, no permanent voice
    0x00, 0x04,                                            // quarter
    0x01, 0x01,                                            // one dot, home voice 1
    0x00, 0x32, 0x00,                                      // no fermata, fermata tempo 50, shown
    0xFF, 0xFF,                                            // no source rectangle
    0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // staccato above
    0x01,                                                  // sforzato
    0x19, 0x32, 0x1E,                                      // accent, staccato, tenuto percent
    0x00, 0x00,                                            // no ornament accidentals
    0x00, 0x00, 0x07, 0x00,                                // stem length 1792
    0x01,                                                  // partial-beam side
    0x00, 0x03, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x23, 0x00,
    0x00,  // no beam, no tremolo

    'n', 'o', 't', 'e', 0x00, 0x2C, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x20,  // stem
    0x00, 0x08, 0x80, 0x00,                                                          // bottom line, own staff
    0x00, 0x25, 0x00, 0x40,  // no accidental, step 37, alteration 0, key 64
    0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x00, 0xFF,
    0xFF,  // velocity 85, head kind 0, no source rectangle

    'n', 'o', 't', 'e', 0x00, 0x2C, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x20, 0x00, 0x08, 0x80,
    0x01,                    // first space
    0x80, 0x26, 0x01, 0x42,  // sharp, step 38, alteration +1, key 66
    0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x02, 0xFF, 0xFF,  // head kind 2

    'n', 'o', 't', 'e', 0x00, 0x3C, 0x00, 0x00, 0x00, 0x23, 0x00, 0x00, 0x00, 0x20, 0x00, 0x08, 0x80,
    0x03,                    // second space
    0x24, 0x28, 0xFF, 0x44,  // flat in parentheses, step 40, a flat in force, key 68
    0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x00,  // velocity 64
    0x00, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x14,              // page 1, left 10, right 20
    0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x28,                          // top 30, bottom 40
};

// The same chord from a file older than both gates: no partial-beam side, no MIDI keys.
const Bytes kChord518 = {
    's',  't',  'e',  'm',  0x00, 0x3C, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xFF, 0x00, 0x04, 0x01, 0x01, 0x00, 0x32, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x19, 0x32, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x23, 0x00, 0x00,

    'n',  'o',  't',  'e',  0x00, 0x2B, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x20, 0x00,
    0x08, 0x80, 0x00, 0x00, 0x25, 0x00, 0x00, 0x04, 0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x55, 0x00, 0xFF, 0xFF,

    'n',  'o',  't',  'e',  0x00, 0x2B, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x20, 0x00,
    0x08, 0x80, 0x01, 0x80, 0x26, 0x01, 0x00, 0x04, 0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x55, 0x02, 0xFF, 0xFF,

    'n',  'o',  't',  'e',  0x00, 0x3B, 0x00, 0x00, 0x00, 0x23, 0x00, 0x00, 0x00, 0x20, 0x00,
    0x08, 0x80, 0x03, 0x24, 0x28, 0xFF, 0x00, 0x04, 0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x40, 0x00, 0x00, 0x01, 0x00, 0x00,
    0x00, 0x0A, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x28,
};

// A hidden eighth rest of voice 1 with a fermata above, one step above the middle line.
const Bytes kRest = {
    'r',  'e',  's',  't',  0x00, 0x1D, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x01, 0x00, 0x05, 0x00, 0x02, 0xFF, 0x32, 0x01, 0xFF, 0xFF, 0x00, 0x08, 0x80, 0x05,
};

// Loads records the way the score loader does: read, resolve every reference, then AfterLoad.
class TRhythmLoaded {
public:
    TRhythmLoaded(const Bytes& bytes, uint16_t version) {
        m_reader = ReaderOver(bytes, version);
        m_read = ReadObjectStream(m_list, *m_reader);
        TObjectIdMap ids;
        m_list.BuildIdMap(ids);
        for (CScoreObject* object : m_list) object->ResolveRefLists(ids);
        for (CScoreObject* object : m_list) object->AfterLoad();
    }
    // Heads belong to the stem that took them; the list frees everything else.
    ~TRhythmLoaded() = default;
    TRhythmLoaded(const TRhythmLoaded&) = delete;
    TRhythmLoaded& operator=(const TRhythmLoaded&) = delete;

    bool Read() const { return m_read; }
    bool Damaged() const { return m_reader->HasFailed(); }
    int Repairs() const { return m_reader->GetRepairCount(); }
    const std::string& Reason() const { return m_reader->GetFailureReason(); }
    size_t Count() const { return m_list.GetCount(); }
    template <class T>
    T* At(size_t i) const {
        return dynamic_cast<T*>(m_list.GetAt(i));
    }
    // The records of every rest and stem (with their heads) written again.
    Bytes Write() const {
        CEnfWriter writer("");
        for (CScoreObject* object : m_list) {
            if (auto* chunk = dynamic_cast<CDurationChunk*>(object)) chunk->WriteRecord(writer);
        }
        return writer.GetBuffer();
    }

private:
    std::unique_ptr<CEnfReader> m_reader;
    TObjectList m_list;
    bool m_read = false;
};

TEST(RhythmRecords, TheFactoryMakesTheClassesOfTheirTags) {
    EXPECT_NE(dynamic_cast<CRestChunk*>(CObjectFactory::Create(enf::Tag("rest"), 1).get()), nullptr);
    EXPECT_NE(dynamic_cast<CStemChunk*>(CObjectFactory::Create(enf::Tag("stem"), 1).get()), nullptr);
    EXPECT_NE(dynamic_cast<CNoteChunk*>(CObjectFactory::Create(enf::Tag("note"), 1).get()), nullptr);
}

TEST(RhythmRecords, ChordReadsItsFields) {
    TRhythmLoaded loaded(kChord585, 585);
    ASSERT_TRUE(loaded.Read());
    EXPECT_FALSE(loaded.Damaged());
    auto* stem = loaded.At<CStemChunk>(0);
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetDurationCode(), 4);
    EXPECT_EQ(stem->GetDots(), 1);
    EXPECT_EQ(stem->GetOwnStemLength(), 1792);
    EXPECT_EQ(stem->GetArticulations().Get(CArticulationSet::kStaccato), -1);
    EXPECT_EQ(stem->GetArticulations().GetByte(CArticulationSet::kSforzato), 1);
    ASSERT_EQ(stem->GetNoteCount(), 3);

    const CNoteChunk* e = stem->GetNoteAt(0);
    const CNoteChunk* f = stem->GetNoteAt(1);
    const CNoteChunk* a = stem->GetNoteAt(2);
    EXPECT_EQ(e->GetId(), 0x21u);
    EXPECT_EQ(f->GetAccidental(), CNoteChunk::kSharp);
    EXPECT_EQ(f->GetHeadKind(), 2);
    EXPECT_EQ(a->GetAlterationInForce(), -1);
    EXPECT_EQ(a->GetStoredVelocity(), 64);
    EXPECT_EQ(a->GetSourceRect().right, 20);
    // Sounding keys: a parenthesised accidental changes nothing, the flat in force stays.
    EXPECT_EQ(e->GetMidiKey(false), 64);
    EXPECT_EQ(f->GetMidiKey(false), 66);
    EXPECT_EQ(a->GetMidiKey(false), 68);
    // Arranged after load: the second E-F puts F right of the up stem.
    EXPECT_EQ(e->GetSide(), CNoteChunk::kLeftOfStem);
    EXPECT_EQ(f->GetSide(), CNoteChunk::kRightOfStem);
    EXPECT_EQ(a->GetSide(), CNoteChunk::kLeftOfStem);
}

TEST(RhythmRecords, ChordIsWrittenBackByteIdentical) {
    TRhythmLoaded loaded(kChord585, 585);
    EXPECT_EQ(loaded.Write(), kChord585);
}

// A velocity byte past the MIDI range (a percent of the stem's) is kept as it is, not cut.
TEST(RhythmRecords, HighVelocityByteIsKept) {
    Bytes bytes = kChord585;
    constexpr size_t kFirstVelocity = 61 + 40;  // after the stem record, 40 bytes into the note record
    ASSERT_EQ(bytes[kFirstVelocity], 0x55);
    bytes[kFirstVelocity] = 0xC8;
    TRhythmLoaded loaded(bytes, 585);
    ASSERT_TRUE(loaded.Read());
    EXPECT_FALSE(loaded.Damaged());
    EXPECT_EQ(loaded.At<CNoteChunk>(1)->GetStoredVelocity(), 200);
    EXPECT_EQ(loaded.Write(), bytes);
}

TEST(RhythmRecords, OlderChordGainsPartialBeamSideAndMidiKeys) {
    TRhythmLoaded loaded(kChord518, 518);
    ASSERT_TRUE(loaded.Read());
    EXPECT_FALSE(loaded.Damaged());
    EXPECT_EQ(loaded.At<CStemChunk>(0)->GetPartialBeamSide(), 1);
    EXPECT_EQ(loaded.Write(), kChord585);
}

TEST(RhythmRecords, MidiKeyIsReadFromVersion579) {
    // Between the two gates: the stem has its partial-beam side, the heads have no key yet.
    Bytes bytes(kChord585.begin(), kChord585.begin() + 0x3D);
    bytes.insert(bytes.end(), kChord518.begin() + 0x3C, kChord518.end());
    TRhythmLoaded old(bytes, 578);
    ASSERT_TRUE(old.Read());
    EXPECT_FALSE(old.Damaged());
    EXPECT_EQ(old.Write(), kChord585);
    TRhythmLoaded current(kChord585, 579);
    EXPECT_EQ(current.At<CNoteChunk>(1)->GetCachedMidiKey(), 64);
}

TEST(RhythmRecords, AHeadBelongsToOneStem) {
    // A second stem claims the first head too; the first stem's list drops its last head.
    Bytes bytes = kChord585;
    bytes[10 + 37 + 8 + 3] = 0x99;
    bytes.insert(bytes.end(), kChord585.begin(), kChord585.begin() + 0x3D);
    bytes[bytes.size() - 0x3D + 9] = 0x24;
    TRhythmLoaded loaded(bytes, 585);
    ASSERT_TRUE(loaded.Read());
    auto* first = loaded.At<CStemChunk>(0);
    auto* second = loaded.At<CStemChunk>(4);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetNoteCount(), 2);
    EXPECT_EQ(second->GetNoteCount(), 1);  // only the head the first stem left loose
    EXPECT_EQ(second->GetFirstNote(), loaded.At<CNoteChunk>(3));
    EXPECT_EQ(loaded.At<CNoteChunk>(1)->GetStemChunk(), first);
}

TEST(RhythmRecords, AHeadNoStemListsStaysLoose) {
    Bytes bytes = kChord585;
    bytes[10 + 37 + 8 + 3] = 0x99;
    TRhythmLoaded loaded(bytes, 585);
    EXPECT_EQ(loaded.At<CStemChunk>(0)->GetNoteCount(), 2);
    EXPECT_EQ(loaded.At<CNoteChunk>(3)->GetStemChunk(), nullptr);
}

TEST(RhythmRecords, RestRoundTrip) {
    TRhythmLoaded loaded(kRest, 585);
    ASSERT_TRUE(loaded.Read());
    auto* rest = loaded.At<CRestChunk>(0);
    ASSERT_NE(rest, nullptr);
    EXPECT_FALSE(loaded.Damaged());
    EXPECT_EQ(rest->GetBasePitch(), 0x88005);
    EXPECT_EQ(rest->GetDurationCode(), 5);
    EXPECT_EQ(rest->GetFermata(), -1);
    EXPECT_TRUE(rest->IsHidden());
    EXPECT_EQ(loaded.Write(), kRest);
}

// A value no symbol can hold, patched into a fixture at a body offset. A value out of range is
// clamped and noted as a repair; a count past the record's end is damage that ends the reading.
struct TBadValue {
    const char* name;
    const Bytes* fixture;
    size_t offset;
    std::vector<uint8_t> value;
    bool endsTheReading = false;
};

class DamagedRecord : public ::testing::TestWithParam<TBadValue> {};

TEST_P(DamagedRecord, IsReportedAndClamped) {
    const TBadValue& c = GetParam();
    Bytes bytes = *c.fixture;
    std::copy(c.value.begin(), c.value.end(), bytes.begin() + c.offset);
    TRhythmLoaded loaded(bytes, 585);
    EXPECT_EQ(loaded.Damaged(), c.endsTheReading);
    EXPECT_EQ(loaded.Reason().empty(), !c.endsTheReading);
    if (!c.endsTheReading) EXPECT_EQ(loaded.Repairs(), 1);
    if (auto* stem = loaded.At<CStemChunk>(0)) {
        EXPECT_EQ(stem->GetPartialBeamSide(), 1);
        for (int32_t i = 0; i < stem->GetNoteCount(); ++i) {
            const CNoteChunk* head = stem->GetNoteAt(i);
            EXPECT_TRUE(CNoteChunk::IsValidAccidental(head->GetAccidental()));
            EXPECT_LT(head->GetHeadKind(), CNoteChunk::kHeadKinds);
            EXPECT_LE(std::abs(head->GetAlterationInForce()), 2);
            EXPECT_EQ(head->GetPitch() & ~0x2FFFFF, 0);
        }
        EXPECT_NO_FATAL_FAILURE(loaded.Write());
    }
    if (auto* rest = loaded.At<CRestChunk>(0)) {
        EXPECT_EQ(rest->GetBasePitch() & ~0x2FFFFF, 0);
    }
}

// Offsets: the stem body starts at 10; the first head's record at 0x3D, its body at 0x47.
INSTANTIATE_TEST_SUITE_P(
    Values, DamagedRecord,
    ::testing::Values(TBadValue{"Pitch", &kChord585, 0x47 + 4, {0xFF, 0x08}},
                      TBadValue{"Accidental", &kChord585, 0x47 + 8, {0x07}},
                      TBadValue{"Alteration", &kChord585, 0x47 + 10, {0x05}},
                      TBadValue{"HeadKind", &kChord585, 0x47 + 31, {0x09}},
                      TBadValue{"SpannerCountPastTheRecord", &kChord585, 0x47 + 12, {0x00, 0x05}, true},
                      TBadValue{"PartialBeamSide", &kChord585, 10 + 34, {0x02}},
                      TBadValue{"StemSpannersPastTheRecord", &kChord585, 10 + 49, {0x00, 0x03}, true},
                      TBadValue{"HeadCountPastTheData", &kChord585, 10 + 35, {0xFF, 0xFF}, true},
                      TBadValue{"DurationCode", &kChord585, 10 + 6, {0x00, 0x0A}},
                      TBadValue{"RestPosition", &kRest, 25, {0xFF, 0xFF, 0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

// Damaged bodies (frames left intact) must end in a reported error or a sane object, never in
// undefined behaviour: the sanitizers watch this test.
TEST(RhythmRecords, MutatedBodiesAreReadSafely) {
    Bytes stream = kChord585;
    stream.insert(stream.end(), kRest.begin(), kRest.end());
    // Body bytes of each record (the frames stay valid).
    std::vector<size_t> body;
    for (size_t start = 0; start < stream.size();) {
        const size_t length = (size_t(stream[start + 4]) << 8) | stream[start + 5];
        for (size_t i = start + 10; i < start + length; ++i) body.push_back(i);
        start += length;
    }
    std::mt19937 random(1234);
    const uint16_t versions[] = {512, 518, 578, 579, 585};
    for (int round = 0; round < 600; ++round) {
        Bytes mutated = stream;
        const int flips = 1 + int(random() % 6);
        for (int i = 0; i < flips; ++i) {
            const size_t at = body[random() % body.size()];
            mutated[at] = (random() % 3 == 0) ? uint8_t(0xFF) : uint8_t(random());
        }
        TRhythmLoaded loaded(mutated, versions[round % 5]);
        const Bytes written = loaded.Write();
        // Whatever was read must also stand being measured and edited.
        CUndoTransaction direct(nullptr, nullptr, nullptr);
        for (size_t i = 0; i < loaded.Count(); ++i) {
            auto* chunk = loaded.At<CDurationChunk>(i);
            if (chunk == nullptr) continue;
            chunk->GetTopY(true);
            chunk->GetBottomY(false);
            chunk->GetExtraWidth();
            chunk->GetAccidentalWidth();
            chunk->GetCheckedTool();
            chunk->GetStemEndY();
            if (auto* stem = dynamic_cast<CStemChunk*>(chunk)) {
                stem->GetFlagTop();
                stem->GetFlagBottom();
                stem->GetX(609);
                for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr;
                     head = stem->GetNextNote(head)) {
                    head->GetMidiKey(true);
                    head->GetHeadColumn();
                    head->GetCheckedToolForArea(0x100);
                }
                stem->FlipStemUndoable(&direct, true);
            }
            chunk->ShiftVerticallyUndoable(&direct, 3, 1);
        }
        CEnfReader again;
        again.InitFromBytes(written);
        TObjectList list;
        EXPECT_TRUE(ReadObjectStream(list, again)) << "round " << round;
        qvtest::DeleteAll(list);
    }
}

}  // namespace
