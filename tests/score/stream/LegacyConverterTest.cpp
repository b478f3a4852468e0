/*
 * Builds old score files from small descriptions, loads them through the score's own reader and
 * checks what the conversion makes of them. OnePart, RowOf, TwoMeasures and LegacyLine put the
 * input together; LoadOld turns it into a file and returns the score with its error text and
 * repairs, while TRowReader drives the converter over a single row block or record. The first
 * tests look at record fields and pool lookups, the later ones at headers, columns, symbols and
 * spanners. Many end in a save and a reload, because a converted score has to keep its records
 * from the first save on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/stream/LegacyEnfConverter.h"
#include "score/stream/LegacyRecord.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "fixtures/score/TestDocument.h"
#include "fixtures/support/OldScoreFile.h"

namespace {

using qvtest::oldfile::Bare;
using qvtest::oldfile::CPool;
using qvtest::oldfile::Rec;
using qvtest::oldfile::RecordBytes;
using qvtest::oldfile::RowBlock;
using qvtest::oldfile::ScoreFile;
using qvtest::oldfile::SystemBlock;
using qvtest::oldfile::TEntry;
using qvtest::oldfile::TPage;
using qvtest::oldfile::TPart;
using qvtest::oldfile::TRecord;
using qvtest::oldfile::TRow;
using qvtest::oldfile::TScore;
using qvtest::oldfile::TStaff;
using qvtest::oldfile::TextStyle;
using qvtest::Bytes;
using qvtest::CTestDocument;
namespace b = qvtest::oldfile::body;

// The version used where a test is not about versions. By the tests below, 299 lies past the
// changes at 275, 285, 291, 294 and 298: offsets are in dots, slurs and ties carry a voice, and
// text style numbers are taken as stored.
constexpr uint16_t kV = 299;
// The parameter is an array of exactly five characters, four letters and the closing zero, so a
// tag of another length does not compile.
constexpr uint32_t Tag(const char (&s)[5]) { return legacy::Tag(s); }

// One part of one staff (or more) with one page holding the lines.
TScore OnePart(const std::vector<Bytes>& lines, int staves = 1) {
    // An empty list of lines still leaves the part with one page, which is enough for the tests
    // that look only at the score header.
    TScore score;
    TPart part;
    // All staves start out equal; a test that needs a special one changes it through the returned
    // score.
    part.staves.assign(staves, TStaff());
    TPage page;
    page.lines = lines;
    part.pages.push_back(page);
    score.parts.push_back(part);
    return score;
}

// Every record counts 1 and the total is one less than their sum, so no surplus record follows.
TRow RowOf(std::vector<TRecord> records, int right = 6000) {
    TRow row;
    // The right edge closes the last column: with a barline at 3000 and the default of 6000, the
    // second column is 3000 wide as well.
    row.right = right;
    // Any count given to Bare or Rec is overwritten here. Tests that are about counts therefore
    // fill a TRow by hand.
    for (TRecord& record : records) record.count = 1;
    // Seven records sum to 7 and get the total 6. A total of 7 would make the reader look for one
    // more record after 'send' and take the pool's bytes for it.
    row.total = int(records.size()) - 1;
    // The size is read above, before the records are moved out of the parameter.
    row.records = std::move(records);
    return row;
}

// A row with one barline at 3000: two columns of 3000. A record without a body ends each measure,
// so that neither barline stands right after 'sbeg' or right before 'send'.
std::vector<TRecord> TwoMeasures(std::vector<TRecord> first, std::vector<TRecord> second = {}) {
    // All x values count from the start of the line, not of the measure. Records passed in
    // `second` therefore lie from 3000 on: an event at 3300 ends up 300 units into column 1.
    std::vector<TRecord> records{Bare("sbeg")};
    records.insert(records.end(), first.begin(), first.end());
    records.push_back(Bare("fill"));
    records.push_back(Rec("barl", b::Barline(kV, 0), 3000));
    records.insert(records.end(), second.begin(), second.end());
    records.push_back(Bare("fill"));
    records.push_back(Bare("send"));
    return records;
}

Bytes LegacyLine(uint16_t v, const std::vector<TRow>& rows, std::vector<TEntry> entries = {}) {
    // An entry holds the staff, the index of its staff size and the gap. Without entries, row i
    // goes to staff i with size 0 and no gap, so there must be as many staves as rows.
    if (entries.empty()) {
        for (size_t i = 0; i < rows.size(); ++i) entries.push_back({int(i), 0, 0});
    }
    return SystemBlock(v, entries, rows);
}

// The outcome of one load. The document holds the score, and the accessors hand out plain pointers
// into it, so the object has to outlive every pointer a test takes from it.
struct TLegacyLoaded {
    CTestDocument doc;
    bool ok = false;
    std::string error;
    std::vector<std::string> repairs;
    CScore* Score() const { return doc.GetScore(); }
    // The accessors check nothing on the way down. Tests assert `ok` first, since a failed load
    // leaves a score without parts.
    CPart* Part(int i = 0) const { return doc.GetScore()->GetPart(i); }
    CSystemManager* Manager(int part = 0) const { return Part(part)->GetSystemManager(); }
    CSystem* Column(int i, int part = 0) const { return Manager(part)->GetSystem(i); }
    CMeasure* Measure(int column, int staff, int part = 0) const { return Column(column, part)->GetMeasure(staff); }
};

std::unique_ptr<TLegacyLoaded> LoadLegacy(const Bytes& bytes) {
    auto loaded = std::make_unique<TLegacyLoaded>();
    // Loading fills a score that is already there, so the document gets an empty one first. That
    // also lets a test query the score after a failed load.
    loaded->doc.SetScore(std::make_unique<CScore>());
    CEnfReader reader;
    reader.InitFromBytes(bytes);
    loaded->ok = loaded->doc.GetScore()->LoadFromStream(reader, &loaded->error);
    // Taken over here because the reader ends with this function. The list is kept for a
    // successful load too, where it tells which values were mended.
    loaded->repairs = reader.GetRepairs();
    return loaded;
}

std::unique_ptr<TLegacyLoaded> LoadOld(uint16_t v, const TScore& score) {
    // The old file takes the same entry as a newly saved one; the version in its bytes alone leads
    // to the conversion.
    return LoadLegacy(ScoreFile(v, score));
}

Bytes SaveLegacy(const CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
    return writer.GetBuffer();
}

// The records of a saved file as tag and length: what a save holds apart from its object ids.
std::vector<std::pair<uint32_t, uint32_t>> RecordFrames(const Bytes& bytes) {
    std::vector<std::pair<uint32_t, uint32_t>> frames;
    // The records start behind six header bytes. Each has at least ten bytes of its own, the tag,
    // the length and four more, so a tail shorter than that is not a frame.
    size_t at = 6;
    while (at + 10 <= bytes.size()) {
        // Tag and length are stored with the high byte first, which makes the tag comparable with
        // the values of Tag().
        const uint32_t tag = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        const uint32_t length = uint32_t(bytes[at + 4]) << 8 | bytes[at + 5];
        frames.emplace_back(tag, length);
        // The length counts the whole record with its ten leading bytes: a record of 24 bytes at 6
        // puts the next one at 30. A smaller value than 10 would stop the loop from advancing
        // properly, and 0 would keep it in place forever. The frame is added before the break, so
        // a difference still shows in the comparison.
        if (length < 10) break;
        at += length;
    }
    return frames;
}

// Saves the converted score, loads the save and saves again: the records stay as they were, and
// a further round is byte for byte the same.
void ExpectStableSave(const CScore& converted) {
    // An ASSERT that fails here leaves only this helper; the calling test goes on and is still
    // marked as failed.
    const Bytes first = SaveLegacy(converted);
    auto reloaded = LoadLegacy(first);
    ASSERT_TRUE(reloaded->ok) << reloaded->error;
    const Bytes second = SaveLegacy(*reloaded->Score());
    // The first save comes from the converted score and the second from a loaded one, so their
    // object ids may differ. Only tags and lengths can be compared at this point.
    EXPECT_EQ(RecordFrames(second), RecordFrames(first));
    auto again = LoadLegacy(second);
    ASSERT_TRUE(again->ok) << again->error;
    // From the second save on, the ids come from a loaded file on both sides, so the whole buffers
    // must agree.
    EXPECT_EQ(SaveLegacy(*again->Score()), second);
}

template <class T>
std::vector<T*> ChunksOf(CMeasure* measure, uint32_t tag) {
    std::vector<T*> found;
    for (CMeasureChunk* chunk : measure->GetChunks()) {
        // The cast is unchecked: T has to be the class that goes with `tag`. The chunks keep the
        // order they have in the measure, which the tests rely on when they index the result.
        if (chunk->GetTag() == tag) found.push_back(static_cast<T*>(chunk));
    }
    return found;
}

// A reader over a row block of one version, and a converter over an empty score.
struct TRowReader {
    // The members are destroyed in reverse order, so the converter goes before the reader, and
    // both go before the score, the list and the ids they were built over. Keep the converter
    // last.
    CScore score;
    TObjectList list;
    std::vector<uint32_t> ids;
    std::unique_ptr<CEnfReader> reader;
    std::unique_ptr<CLegacyEnfConverter> converter;
    TRowReader(uint16_t v, const Bytes& bytes) {
        reader = qvtest::ReaderOver(bytes, v);
        converter = std::make_unique<CLegacyEnfConverter>(*reader, score, list, ids);
    }
    const CLegacyRecord& At(size_t i) const { return *converter->GetRecords().at(i); }
};

// Records ------------------------------------------------------------------------------------------

TEST(LegacyRecord, OffsetsAreOneRawByteBefore285AndDotsFrom285) {
    // The left edge is 300, the bottom 150 and the offset 200. Read gets the resolution: at 300
    // dots an inch a dot is 9144 / 300 = 30.48 units, so 300 becomes 9144 and 150 becomes 4572.
    TRecord r = Rec("dyns", b::Dyns(264, 3), 300, 0, 600, 150, 200);
    TRowReader old(264, RecordBytes(264, r));
    CLegacyRecord before(*old.reader);
    before.Read(300);
    EXPECT_EQ(before.offset, 200);  // the raw byte, not converted
    EXPECT_EQ(before.left, 9144);
    EXPECT_EQ(before.bottom, 4572);
    EXPECT_EQ(before.kind, 3);

    // A body depends on the version and has to be built anew; the box and the offset of the record
    // stay. Now the offset is scaled like the edges: 200 * 30.48 = 6096.
    r.body = b::Dyns(285, 3);
    TRowReader current(285, RecordBytes(285, r));
    CLegacyRecord from(*current.reader);
    from.Read(300);
    EXPECT_EQ(from.offset, 6096);
    EXPECT_FALSE(current.reader->HasFailed());
}

TEST(LegacyRecord, PedalStepTagAndBodyFollowVersion275) {
    TRecord r = Rec("ped~", b::PedalStep(274, 30, 5, 1, 16));
    TRowReader old(274, RecordBytes(274, r));
    CLegacyRecord before(*old.reader);
    // With a resolution of 9144 one dot is one unit, so the values come through as they were
    // written. Most record tests read this way.
    before.Read(9144);
    // Up to 274 the reader renames the tag 'ped~' to 'ped^', so that code behind it sees one tag
    // for a pedal step. From 275 the tag stays as stored.
    EXPECT_EQ(before.tag, Tag("ped^"));
    EXPECT_EQ(before.number, 5);
    EXPECT_EQ(before.valueA, 30);
    EXPECT_EQ(before.valueB, 1);
    EXPECT_EQ(before.kind, 16);

    r.body = b::PedalStep(275, 30, 5, 1, 16);
    TRowReader from(275, RecordBytes(275, r));
    CLegacyRecord after(*from.reader);
    after.Read(9144);
    EXPECT_EQ(after.tag, Tag("ped~"));
    EXPECT_EQ(after.valueA, 30);
    // Nothing may be left over: a body read with the layout of the other version would stop short
    // of the end or run past it.
    EXPECT_EQ(from.reader->BytesLeft(), 0);
}

TEST(LegacyRecord, ArcVoicesStartAt291ForSlursAnd294ForTies) {
    // Each tag is tried on both sides of its gate, and -1 stands for a record that stores no
    // voice. The last case shows that 'tieb' goes by the gate for ties: at 291 a slur already has
    // a voice, a tie does not.
    struct Case {
        const char* tag;
        uint16_t version;
        int voice;
    } cases[] = {{"slur", 291, 2}, {"slur", 290, -1}, {"tie-", 294, 3}, {"tie-", 293, -1}, {"tieb", 291, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.version));
        // Slurs are written with voice 2 and ties with voice 3, so a value mixed up between the
        // two would be noticed.
        TRecord r = Rec(c.tag, b::Arc(c.version, c.tag, 1, {{{0, 0}, {10, 0}, {20, 0}, {30, 0}}}, 2 + (c.tag[0] == 't')),
                        0, 0, 40, 10);
        TRowReader rr(c.version, RecordBytes(c.version, r));
        CLegacyRecord record(*rr.reader);
        record.Read(9144);
        EXPECT_EQ(record.voice, c.voice);
        EXPECT_EQ(rr.reader->BytesLeft(), 0);
    }
}

TEST(LegacyRecord, DerivedValues) {
    TRowReader rr(kV, RecordBytes(kV, Rec("tupl", b::Tuplet(kV, 1, 7, 4))));
    CLegacyRecord tuplet(*rr.reader);
    tuplet.Read(9144);
    EXPECT_EQ(tuplet.GetTupletLabel(), "7:4");
    // The second number is left out when it is 2, whatever the first one is: 7 against 2 gives "7"
    // and 3 against 2 gives "3", while 7 against 4 keeps both.
    tuplet.valueB = 2;
    EXPECT_EQ(tuplet.GetTupletLabel(), "7");
    tuplet.valueA = 3;
    EXPECT_EQ(tuplet.GetTupletLabel(), "3");

    // This record and the ones after it are never read. They take the reader only because the
    // constructor asks for one, and their fields are set by hand.
    CLegacyRecord barline(*rr.reader);
    barline.tag = Tag("barl");
    // The stored codes follow no order that could be computed, so each pair is checked by itself;
    // the code is added to the message to tell which one failed.
    for (auto [code, kind] : {std::pair{131, 2}, {142, 3}, {136, 4}, {144, 5}, {145, 6}, {130, 1}}) {
        barline.kind = code;
        EXPECT_EQ(barline.GetBarlineKind(), kind) << code;
    }
    barline.numerator = 0x13;  // flags in the upper bits, first staff 3
    barline.denominator = 2;
    EXPECT_TRUE(barline.HasBarlineFlags());
    // The first staff counts from 1, so staff 3 is bit 2. Two staves from there set bits 2 and 3,
    // which is 0b1100; the flag in the upper half of the byte must not leak into the staff number.
    EXPECT_EQ(barline.GetBarlineStaffMask(), 0b1100u);

    CLegacyRecord stem(*rr.reader);
    stem.tag = Tag("stem");
    stem.articulations = {0xC0 | 0x08 | 0x02 | 0x01, 0x80, 0xC0, 0x80, 0x83, 0x0D};
    const CArticulationSet set = stem.GetArticulations();
    // The marks are signed bytes compared as unsigned ones: 1 is the mark on one side, and 255 is
    // -1, the mark on the other.
    EXPECT_EQ(uint8_t(set.Get(CArticulationSet::kStaccato)), 1);
    EXPECT_EQ(uint8_t(set.Get(CArticulationSet::kAccent)), 255);
    EXPECT_EQ(uint8_t(set.Get(CArticulationSet::kSoftAccent)), 1);
    EXPECT_EQ(uint8_t(set.Get(CArticulationSet::kTurn)), 255);
    EXPECT_EQ(uint8_t(set.Get(CArticulationSet::kMordent)), 255);
    EXPECT_EQ(uint8_t(set.Get(CArticulationSet::kInvertedMordent)), 1);
    // Five strokes are more than a stem holds: the reader's limit, as a load of the saved file gives.
    EXPECT_EQ(uint8_t(set.Get(CArticulationSet::kTremolo)), CArticulationSet::kTremoloMax);
    EXPECT_EQ(uint8_t(set.Get(CArticulationSet::kBowing)), 255);
    EXPECT_EQ(uint8_t(set.Get(CArticulationSet::kTenutoPercent)), CArticulationSet::kDefaultTenutoPercent);
    EXPECT_EQ(stem.GetFermata(), 1);
    // The fermata comes from the fifth byte alone. With 0x83 it was 1, with 2 it is -1.
    stem.articulations[4] = 2;
    EXPECT_EQ(stem.GetFermata(), -1);

    CLegacyRecord trill(*rr.reader);
    trill.tag = Tag("tril");
    // Only these four kinds are checked; kind 1 carries no accidental, and the others give the
    // accidental code of the new format.
    for (auto [kind, accidental] : {std::pair{1, 0}, {2, 128}, {4, 32}, {6, 8}}) {
        trill.kind = kind;
        EXPECT_EQ(trill.GetAccidental(), accidental);
    }
    CLegacyRecord voice(*rr.reader);
    // Voices beyond the fourth wrap round, so 6 becomes 2. The value -1 means no voice and has to
    // get through unchanged rather than be wrapped.
    voice.voice = 6;
    EXPECT_EQ(voice.GetVoice(), 2);
    voice.voice = -1;
    EXPECT_EQ(voice.GetVoice(), -1);
}

TEST(LegacyRecord, SlurBefore266GetsItsControlPointsFromItsEnds) {
    // Ends A (0, 100) and B (1000, 100); the top is 100, so the arc bends down and starts at B.
    const uint16_t v = 265;
    // The layout before 266 has the two ends in the last two slots and nothing of use in the first
    // two. After reading, the ends stand in slots 0 and 3 and the control points between them.
    TRecord r = Rec("slur", b::Arc(v, "slur", 1, {{{0, 0}, {0, 0}, {0, 100}, {1000, 100}}}), 0, 100, 1000, 300);
    TRowReader rr(v, RecordBytes(v, r));
    CLegacyRecord record(*rr.reader);
    record.Read(9144);
    // Apex (500, 100 + 400) from B toward A; r = 130 / 1000.
    EXPECT_EQ(record.points[0].x, 0);
    EXPECT_EQ(record.points[0].y, 100);
    EXPECT_EQ(record.points[1].x, 65);   // A + 0.13 (500, 400)
    EXPECT_EQ(record.points[1].y, 152);
    EXPECT_EQ(record.points[2].x, 935);  // B + 0.13 (-500, 400)
    EXPECT_EQ(record.points[2].y, 152);
    EXPECT_EQ(record.points[3].x, 1000);
    EXPECT_EQ(record.points[3].y, 100);
}

TEST(LegacyRecord, RowBlockReadsOneSurplusRecordWhenTheCountsReachTheTotal) {
    for (int total : {5, 4}) {
        SCOPED_TRACE(total);
        TRow row;
        // The counts add up to 2 + 1 + 2 = 5. The reader goes on after 'send' while the sum has
        // not passed the total, so a total of 5 asks for one record more and a total of 4 does
        // not.
        row.records = {Bare("sbeg", 2), Bare("xxxx", 1), Bare("send", 2)};
        row.total = total;
        row.surplus = {Bare("surp", 1)};
        row.pool = {1, 2, 3};
        TRowReader rr(kV, RowBlock(kV, row));
        rr.converter->ReadRowBlock(9144);
        EXPECT_FALSE(rr.reader->HasFailed());
        // The surplus record is read only to get past it; it does not join the row's records in
        // either case.
        ASSERT_EQ(rr.converter->GetRecords().size(), 3u);
        // With T = 5 the surplus record is read; with 4 it is not, and the pool starts there.
        EXPECT_EQ(rr.reader->BytesLeft(), total == 5 ? 0 : 16);
    }
}

TEST(LegacyRecord, RowBlockLoopsEndAtTheDataEnd) {
    // No 'send', and a total no count can reach: both loops stop when the data ends.
    TRow row = RowOf({Bare("sbeg"), Bare("xxxx")});
    // The record loop is the one under test here: it runs on in search of 'send' until the reader
    // fails. The two whole records stay, and the failed attempt adds none.
    row.total = 60000;
    Bytes bytes = RowBlock(kV, row);
    TRowReader rr(kV, bytes);
    rr.converter->ReadRowBlock(9144);
    EXPECT_TRUE(rr.reader->HasFailed());
    EXPECT_EQ(rr.converter->GetRecords().size(), 2u);

    // Here 'send' ends the first loop, and it is the loop over surplus records that runs into the
    // end of the data.
    TRow counted = RowOf({Bare("sbeg"), Bare("send")});
    counted.total = 60000;
    TRowReader zero(kV, RowBlock(kV, counted));
    zero.converter->ReadRowBlock(9144);
    EXPECT_TRUE(zero.reader->HasFailed());
}

TEST(LegacyRecord, MeasuresOfARowAreNumberedFromItsBarlines) {
    TRow row = RowOf({Bare("sbeg"), Bare("aaaa"), Bare("bbbb"), Rec("barl", b::Barline(kV, 0)), Bare("cccc"),
                      Rec("barl", b::Barline(kV, 0)), Bare("send")});
    TRowReader rr(kV, RowBlock(kV, row));
    rr.converter->ReadRowBlock(9144);
    // Two barlines close two measures, and as nothing but 'send' follows the second one, there is
    // no third.
    EXPECT_EQ(rr.converter->NumberMeasures(), 2);
    std::vector<int> indexes;
    for (const auto& record : rr.converter->GetRecords()) indexes.push_back(record->measureIndex);
    // The number goes up at the barline itself, so a 'barl' already carries the index of the
    // measure after it. 'send' belongs to no measure and gets -1.
    EXPECT_EQ(indexes, (std::vector<int>{0, 0, 0, 1, 1, 2, -1}));
}

TEST(LegacyRecord, PoolTextsShiftOldStylesAndStayInsideThePool) {
    CPool pool;
    const int first = pool.AddText("Allegro", 2);
    const int second = pool.AddText("Dolce", 1);
    pool.AddRaw({0x00, 0x7F, 0, 0});  // a slot pointing far before the pool
    const int size = int(pool.Get().size());
    TRow row = RowOf({Bare("send")});
    row.pool = pool.Get();
    row.pool.insert(row.pool.end(), {'a', 'b'});  // a text without its zero byte at the very end
    for (uint16_t v : {uint16_t(297), uint16_t(298)}) {
        TRowReader rr(v, RowBlock(v, row));
        rr.converter->ReadRowBlock(9144);
        // Records name a pool slot by its distance back from the end of the pool. The two loose
        // bytes added above move that end, so every distance is taken from size + 2.
        const int total = size + 2;
        std::string text;
        int32_t style = 0;
        rr.converter->GetPoolText(total - first, v, text, style);
        EXPECT_EQ(text, "Allegro");
        // Up to 297 three styles were missing from the table behind index 1. A stored 2 therefore
        // means 5 today, while 0 and 1 keep their meaning; from 298 the number is used as it is.
        EXPECT_EQ(style, v == 297 ? 5 : 2);
        rr.converter->GetPoolText(total - second, v, text, style);
        EXPECT_EQ(text, "Dolce");
        EXPECT_EQ(style, 1);
        // In turn: the raw slot whose text would lie outside the pool, a slot before the pool's
        // first byte, one exactly at its end, one beyond it, and one with a single byte left. Each
        // gives an empty text instead of a read outside the pool.
        for (int offset : {total - (size - 4), total + 10, 0, -3, 1}) {
            rr.converter->GetPoolText(offset, v, text, style);
            EXPECT_EQ(text, "") << offset;
        }
    }
}

TEST(LegacyRecord, APoolTextWithoutItsZeroByteEndsWithThePool) {
    // The slot (back offset -4, style 1) names data after it, whose text runs to the pool's end.
    TRow row = RowOf({Bare("send")});
    // The first two bytes are -4 with the low byte first. Counted back from slot 0, that puts the
    // data at 4, and six bytes later, at 10, the text begins. The pool is 13 bytes long, so its
    // size is also the distance back to slot 0.
    row.pool = {0xFC, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'};
    TRowReader rr(kV, RowBlock(kV, row));
    rr.converter->ReadRowBlock(9144);
    std::string text;
    int32_t style = 0;
    rr.converter->GetPoolText(int(row.pool.size()), kV, text, style);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(style, 1);
    std::vector<std::string> syllables;
    std::vector<char> separators;
    // Lyrics use the same slots and the same limit: the last syllable ends with the pool when no
    // zero byte follows it.
    rr.converter->GetPoolLyrics(int(row.pool.size()), syllables, separators);
    EXPECT_EQ(syllables, std::vector<std::string>{"abc"});
}

TEST(LegacyRecord, PoolLyricsTakeTheirSeparators) {
    CPool pool;
    // The low codes stand for the separator after each syllable. The two middle entries have no
    // letters at all, only a separator.
    const int slot = pool.AddLyrics({{"Glo", 0xE}, {"", 0xF}, {"", 0xC}, {"ri", 0x1}});
    TRow row = RowOf({Bare("send")});
    row.pool = pool.Get();
    TRowReader rr(kV, RowBlock(kV, row));
    rr.converter->ReadRowBlock(9144);
    std::vector<std::string> syllables;
    std::vector<char> separators;
    rr.converter->GetPoolLyrics(int(row.pool.size()) - slot, syllables, separators);
    // An empty syllable takes its own separator as its text, so '_' and '-' stay visible in the
    // line. The separators themselves are kept one for one beside the syllables.
    EXPECT_EQ(syllables, (std::vector<std::string>{"Glo", "_", "-", "ri"}));
    EXPECT_EQ(separators, (std::vector<char>{'-', '_', '-', ' '}));
}

// Score header -------------------------------------------------------------------------------------

TEST(LegacyScore, Version297StylesGetTheThreeInsertedEntries) {
    TScore score = OnePart({});
    // Four stored styles become seven: three entries are put in at index 2, so Stored2 moves to 5
    // and Stored3 to 6. This is the same shift that the style numbers of pool texts get.
    for (const char* name : {"Stored0", "Stored1", "Stored2", "Stored3"}) score.textStyles.push_back(TextStyle(297, name, 40));
    auto loaded = LoadOld(297, score);
    ASSERT_TRUE(loaded->ok) << loaded->error;
    const CETextStyleMgr& styles = loaded->Score()->GetTextStyles();
    ASSERT_EQ(styles.GetSize(), 7);
    // The first two entries end up with the standard names, whatever the file called them.
    EXPECT_EQ(styles[0].GetName(), "Default");
    EXPECT_EQ(styles[1].GetName(), "Lyric");
    EXPECT_EQ(styles[2].GetName(), CETextStyleMgr()[2].GetName());
    EXPECT_EQ(styles[5].GetName(), "Stored2");
    EXPECT_EQ(styles[6].GetName(), "Stored3");
    // The stored 40 turns negative as a character height, and a width of 0 leaves the width to the
    // font.
    EXPECT_EQ(styles[6].font.height, -40);
    EXPECT_EQ(styles[6].font.width, 0);
    EXPECT_EQ(loaded->Score()->GetTitle(), "Old title");
    EXPECT_EQ(loaded->Score()->GetSubtitle(), "Old subtitle");
}

// Stored heights of either sign become character heights (negative); the most negative stays.
TEST(LegacyScore, StyleHeightsBecomeCharacterHeights) {
    struct TCase {
        // INT32_MAX can be negated, but INT32_MIN has no positive counterpart in 32 bits. It is
        // negative already, so it is kept and never passes through an absolute value.
        int stored, loaded;
    } cases[] = {{40, -40}, {-40, -40}, {0, 0}, {INT32_MAX, -INT32_MAX}, {INT32_MIN, INT32_MIN}};
    TScore score = OnePart({});
    for (const TCase& c : cases) score.textStyles.push_back(TextStyle(298, "Stored", c.stored));
    auto loaded = LoadOld(298, score);
    ASSERT_TRUE(loaded->ok) << loaded->error;
    const CETextStyleMgr& styles = loaded->Score()->GetTextStyles();
    ASSERT_EQ(styles.GetSize(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(styles[int(i)].font.height, cases[i].loaded) << i;
}

TEST(LegacyScore, Version264HasNoStylesAndTheOldTemplateBytes) {
    auto loaded = LoadOld(264, OnePart({}));
    ASSERT_TRUE(loaded->ok) << loaded->error;
    // A file of this version has no style table, so the score falls back to the complete standard
    // set instead of staying without styles.
    EXPECT_EQ(loaded->Score()->GetTextStyles().GetSize(), CETextStyleMgr::kStandardCount);
    EXPECT_EQ(loaded->Score()->GetInstrumentTemplates().GetTemplate(0)->program, 73);
    EXPECT_EQ(loaded->Score()->GetPartCount(), 1);
}

TEST(LegacyScore, EveryVersionGateReadsItsOwnLayout) {
    // A small score with each kind of record, at versions on both sides of each gate.
    for (uint16_t v : {260, 264, 265, 266, 267, 271, 273, 274, 275, 276, 278, 279, 280, 282, 283, 284, 285, 286,
                       287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 511}) {
        SCOPED_TRACE(v);
        TScore score;
        // Style tables are written from 267 on; below that the list has to stay empty.
        if (v >= 267) score.textStyles = {TextStyle(v, "One", 30), TextStyle(v, "Two", 30)};
        score.drumStyle = "Rock";
        TPart part;
        part.staves.assign(2, TStaff());
        part.staves[1].instrument = 4;  // stored from 276 only
        CPool pool;
        // The slot is counted from the start of the pool, while the record wants the distance back
        // from its end; hence the pool size minus the slot in the 'text' record.
        const int slot = pool.AddText("Words", 0);
        TRow row = RowOf({Bare("sbeg"), Rec("clef", b::Clef(v, 1), 10, 0, 100, 40),
                          Rec("kysg", b::KeySig(v, 16, 2), 110, 0, 200, 40),
                          Rec("vrte", b::Event(v), 300, 0, 320, 40), Rec("stem", b::Stem(v, 4, 0, 8, 0), 300, 0, 320, 40),
                          Rec("not~", b::Note(v, 4, 0)), Rec("cres", b::LineSpan(v, "cres", 1, 1), 300, 0, 900, 40),
                          Rec("dyna", b::Hairpin(v, 2, 1), 300, 0, 900, 40), Rec("tril", b::Trill(v, 3, 2), 300, 0, 900, 40),
                          Rec("tupl", b::Tuplet(v, 4, 3, 2), 300, 0, 900, 40), Rec("arpg", b::Arpeggio(v, 5, 0, 0, 1), 290, 0, 299, 40),
                          Rec("pedd", b::PedalLine(v, 6, 3, 16), 300, 0, 900, 40), Rec("ped^", b::PedalStep(v, 40, 6, 1, 16)),
                          Rec("text", b::Text(v, int(pool.Get().size()) - slot), 400, 0, 500, 40),
                          Rec("guch", b::Chord(v, 1, "m", 0x65, {1, 2, 3, 4, 5, 6}), 600, 0, 700, 40),
                          Rec("barl", b::Barline(v, 131), 3000), Bare("send")});
        row.pool = pool.Get();
        TPage page;
        page.lines = {LegacyLine(v, {row, RowOf({Bare("send")})})};
        // The same page twice in the same part twice: a field read with the wrong length in the
        // first copy would throw off everything after it, so the later copies guard the layouts as
        // well.
        part.pages = {page, page};
        score.parts = {part, part};
        auto loaded = LoadOld(v, score);
        ASSERT_TRUE(loaded->ok) << loaded->error;
        ASSERT_EQ(loaded->Score()->GetPartCount(), 2);
        // A barline right before 'send' ends the line: one column a line.
        EXPECT_EQ(loaded->Manager()->GetSystemCount(), 2);
        EXPECT_EQ(loaded->Part()->GetName(), "Part");
        // An instrument other than 0 supplies the name, and the stored one is dropped. Before 276
        // the instrument is not in the file, so it stays 0 and the stored name "Staff" is used.
        EXPECT_EQ(loaded->Manager()->GetStaff(1)->GetRawName(), v >= 276 ? "" : "Staff");
        EXPECT_EQ(loaded->Manager()->GetStaff(1)->GetInstrumentIndex(), v >= 276 ? 4 : 0);
        CMeasure* measure = loaded->Measure(0, 0);
        EXPECT_EQ(ChunksOf<CVerticalEventChunk>(measure, Tag("vert")).size(), 1u);
        EXPECT_EQ(ChunksOf<CTextChunk>(measure, Tag("text")).size(), 1u);
        // The barline was written with code 131, which converts to kind 2 in every version.
        EXPECT_EQ(loaded->Column(0)->GetBarline(false)->GetKind(), 2);
    }
}

// Structure ----------------------------------------------------------------------------------------

TEST(LegacyStructure, BarlinesGiveTheColumnWidths) {
    const auto row = [](bool lastStem) {
        std::vector<TRecord> records{Bare("sbeg"), Rec("clef", b::Clef(kV, 1), 10, 0, 100, 40),
                                     Rec("barl", b::Barline(kV, 0), 2000), Rec("stem", b::Stem(kV, 4, 0, 8, 0)),
                                     Rec("barl", b::Barline(kV, 0), 5000)};
        if (lastStem) records.push_back(Rec("stem", b::Stem(kV, 4, 0, 8, 0)));
        records.push_back(Bare("send"));
        return RowOf(records);
    };
    for (bool lastStem : {true, false}) {
        SCOPED_TRACE(lastStem);
        auto loaded =
            LoadOld(kV, OnePart({LegacyLine(kV, {row(lastStem)}), LegacyLine(kV, {row(lastStem)})}));
        ASSERT_TRUE(loaded->ok) << loaded->error;
        // The barlines stand at 2000 and 5000 and the line ends at 6000. A stem after the last
        // barline makes the remaining 1000 a column; with only 'send' behind it, that rest is
        // dropped.
        const std::vector<int> widths = lastStem ? std::vector<int>{2000, 3000, 1000} : std::vector<int>{2000, 3000};
        CSystemManager* manager = loaded->Manager();
        ASSERT_EQ(manager->GetSystemCount(), int(2 * widths.size()));
        // Both lines are alike, so their columns follow each other with the same widths, and the
        // remainder picks the matching one.
        for (size_t i = 0; i < 2 * widths.size(); ++i) {
            EXPECT_EQ(manager->GetSystem(int(i))->GetNominalWidth(), widths[i % widths.size()]) << i;
        }
        // Neighbouring columns share their barline; the second line starts with the first one's
        // last barline when that closed a column.
        for (int i = 0; i + 1 < manager->GetSystemCount(); ++i) {
            EXPECT_EQ(manager->GetSystem(i)->GetBarline(false), manager->GetSystem(i + 1)->GetBarline(true)) << i;
        }
        EXPECT_NE(manager->GetSystem(0)->GetBarline(true), nullptr);
    }
}

TEST(LegacyStructure, GapsGiveTheMeasurePaddingsAndUnnamedRowsStayHidden) {
    TRow row = RowOf(TwoMeasures({}));
    // Three staves but only two rows: the entries name staves 0 and 2 with gaps of 400 and 600,
    // and staff 1 appears in no row.
    TScore score = OnePart({LegacyLine(kV, {row, row}, {{0, 0, 400}, {2, 0, 600}})}, 3);
    auto loaded = LoadOld(kV, score);
    ASSERT_TRUE(loaded->ok) << loaded->error;
    struct Case {
        // The right padding is half the row's own gap, 200 and 300. In column 0 the left padding
        // is half the gap of the row above, so 0 for the top row and 200 for staff 2; in column 1
        // it equals the right one.
        int column, staff, left, right;
    } cases[] = {{0, 0, 0, 200}, {1, 0, 200, 200}, {0, 2, 200, 300}, {1, 2, 300, 300}};
    for (const Case& c : cases) {
        const CMeasure* measure = loaded->Measure(c.column, c.staff);
        EXPECT_TRUE(measure->IsVisible());
        EXPECT_EQ(measure->GetParam(CMeasure::kParamLeftPadding), c.left) << c.column << c.staff;
        EXPECT_EQ(measure->GetParam(CMeasure::kParamRightPadding), c.right) << c.column << c.staff;
        EXPECT_EQ(measure->GetParam(CMeasure::kParamStartMargin), 10);
    }
    // Every staff needs a measure in every column, so staff 1 gets its measures too, but hidden.
    EXPECT_FALSE(loaded->Measure(0, 1)->IsVisible());
    EXPECT_FALSE(loaded->Measure(1, 1)->IsVisible());
}

TEST(LegacyStructure, StavesPagesAndImages) {
    TScore score = OnePart({LegacyLine(kV, {RowOf(TwoMeasures({}))})}, 2);
    TPart& part = score.parts[0];
    part.name = "Violins";
    // This staff has both an instrument and a name; the next one has a name only. The two show
    // which of them wins.
    part.staves[0].instrument = 5;
    part.staves[0].name = "Ignored";
    part.staves[1].name = "Viola";
    part.staves[1].abbreviation = "Va.";
    part.staves[1].programs = {40, 41, 42, 43};
    part.staves[1].bracketing = 3;
    part.pages[0].imagePath = "C:\\scans\\page.tif";
    part.pages[0].imagePage = 2;
    // The copy is taken after the image was set, so both pages start with the same path and image
    // page before the second one is changed.
    part.pages.push_back(part.pages[0]);
    part.pages[1].imagePath = "page.tif";
    part.pages[1].dpi = 300;
    part.pages[1].lines.clear();
    auto loaded = LoadOld(kV, score);
    ASSERT_TRUE(loaded->ok) << loaded->error;
    CPart* p = loaded->Part();
    EXPECT_EQ(p->GetName(), "Violins");
    const CStaff* first = loaded->Manager()->GetStaff(0);
    const CStaff* second = loaded->Manager()->GetStaff(1);
    EXPECT_EQ(first->GetInstrumentIndex(), 5);
    // With an instrument set, the stored name is not taken over and the raw name stays empty.
    EXPECT_EQ(first->GetRawName(), "");
    EXPECT_EQ(second->GetInstrumentIndex(), 0);  // the new staff's own
    EXPECT_EQ(second->GetRawName(), "Viola");
    EXPECT_EQ(second->GetRawAbbreviation(), "Va.");
    // Four programs are stored, one for each voice; index 3 reaches the last of them.
    EXPECT_EQ(second->GetVoiceInstrument(3).program, 43);
    EXPECT_EQ(second->GetBracketing(), 3u);
    const CPageTemplates& templates = p->GetPageTemplates();
    EXPECT_EQ(templates.layoutMode, 0);
    ASSERT_EQ(templates.pageFormats.size(), 2u);
    EXPECT_EQ(templates.pageFormats[0].name, "Recognized page 1");
    EXPECT_EQ(templates.pageFormats[1].name, "Recognized page 2");
    // The page is 8500 dots wide: 8500 * 9144 / 300 = 259080 units. Sizes go by each page's own
    // resolution, so the first page cannot stand in for this one.
    EXPECT_EQ(templates.pageFormats[1].width, 8500 * 9144 / 300);
    EXPECT_EQ(templates.pageFormats[1].leftMargin, 300 * 9144 / 300);
    EXPECT_EQ(templates.pageFormats[0].orientation, 2);
    std::string path;
    int32_t page = 0;
    EXPECT_TRUE(p->GetPageImageInfo(0, path, page));
    EXPECT_EQ(page, 1);  // 0-based
    // The second page has a bare file name without a folder and reports no image.
    EXPECT_FALSE(p->GetPageImageInfo(1, path, page));
}

// Symbols ------------------------------------------------------------------------------------------

TEST(LegacySymbols, XAtAColumnEdgeBelongsToTheNextColumn) {
    // Columns 2000 and 3000: x 2000 is column 1 at 0, x 5400 is column 1 at 400.
    TRow row = RowOf({Bare("sbeg"), Rec("dyns", b::Dyns(kV, 3), 2000, 0, 2100, 40),
                      Rec("barl", b::Barline(kV, 0), 2000), Rec("dyns", b::Dyns(kV, 4), 5400, 0, 5500, 40),
                      Rec("barl", b::Barline(kV, 0), 5000), Bare("send")});
    // The column is found by x and not by the place among the barlines: the first 'dyns' stands
    // before the 'barl' record in the file and still lands in column 1.
    auto loaded = LoadOld(kV, OnePart({LegacyLine(kV, {row})}));
    ASSERT_TRUE(loaded->ok) << loaded->error;
    const auto dynamics = ChunksOf<CDynaSymbolChunk>(loaded->Measure(1, 0), Tag("dyns"));
    ASSERT_EQ(dynamics.size(), 2u);
    EXPECT_EQ(dynamics[0]->GetPosition(), 0);
    // A position is a fraction of the column with 32768 as its full width: 400 * 32768 / 3000 =
    // 4369. There is no column after the last one, so x 5400 stays in column 1.
    EXPECT_EQ(dynamics[1]->GetPosition(), 400 * 32768 / 3000);
    // Heights count upwards with 512 to a staff space. The bottom of 40 is four spaces of 10, so
    // 2048 is taken from 0x800800, which leaves 0x800000.
    EXPECT_EQ(dynamics[1]->GetVerticalPosition(), 0x08000000 | (0x800800 - 40 * 512 / 10));
}

TEST(LegacySymbols, EventsStemsNotesRestsAndTies) {
    CPool pool;
    const int slot = pool.AddLyrics({{"la", 0}});
    // Records are grouped by their order: a 'stem' belongs to the event before it, and notes and
    // ties belong to the stem before them. Moving one record changes what it is attached to.
    std::vector<TRecord> first{Rec("vrte", b::Event(kV, 0), 300, 0, 320, 40),
                               Rec("stem", b::Stem(kV, 4, 1, 8, 1, {0x80, 0, 0, 0, 0, 0}), 300, 0, 320, 40, 0, 0, 2),
                               Rec("not~", b::Note(kV, 4, 128)), Rec("not~", b::Note(kV, 6, 0)),
                               Rec("tieb", b::Arc(kV, "tieb", 9, {{{0, 10}, {5, 20}, {10, 20}, {15, 10}}}), 300, 0, 2900, 40),
                               Rec("vrte", b::Event(kV, 0), 1500, 0, 1520, 40), Rec("stem", b::Stem(kV, 2, 0, 0, 2), 1500, 0, 1520, 25),
                               Rec("grcn", b::Event(kV, 0), 2000, 0, 2020, 40), Rec("stem", b::Stem(kV, 5, 0, 0, 0), 2000, 0, 2020, 40)};
    std::vector<TRecord> second{Rec("vrte", b::Event(kV, 0), 3300, 0, 3320, 40), Rec("stem", b::Stem(kV, 4, 0, 8, 1), 3300, 0, 3320, 40),
                                Rec("not~", b::Note(kV, 4, 0)), Rec("tie-", b::Arc(kV, "tie-", 9, {}), 300, 0, 2900, 40),
                                Rec("not~", b::Note(kV, 5, 0)), Rec("tie-", b::Arc(kV, "tie-", 8, {}), 300, 0, 2900, 40),
                                Rec("vrte", b::Event(kV, 0), 4000, 0, 4020, 40), Rec("stem", b::Stem(kV, 12, 0, 0, 0), 4000, 0, 4020, 40)};
    // The event was first written without lyrics. It gets its body again now that the distance
    // from the end of the pool to the slot can be worked out.
    first[0].body = b::Event(kV, int(pool.Get().size()) - slot);
    TRow row = RowOf(TwoMeasures(first, second));
    row.pool = pool.Get();
    auto loaded = LoadOld(kV, OnePart({LegacyLine(kV, {row})}));
    ASSERT_TRUE(loaded->ok) << loaded->error;
    const auto events = ChunksOf<CVerticalEventChunk>(loaded->Measure(0, 0), Tag("vert"));
    ASSERT_EQ(events.size(), 3u);
    // 300 * 32768 / 3000 is 3276.8 and is cut to 3276.
    EXPECT_EQ(events[0]->GetPosition(), 300 * 32768 / 3000);
    ASSERT_EQ(events[0]->GetLyrics().size(), 1u);
    EXPECT_EQ(events[0]->GetLyric(0).GetText(), "la");
    // The slot is the voice of the stem record, here 1. A slot can hold a stem or a rest, so the
    // cast also checks which of them was made.
    auto* stem = dynamic_cast<CStemChunk*>(events[0]->GetVoiceSlot(1));
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetDurationCode(), 4);
    EXPECT_EQ(stem->GetDots(), 1);
    EXPECT_TRUE(stem->IsHidden());
    EXPECT_EQ(uint8_t(stem->GetArticulations().Get(CArticulationSet::kStaccato)), 255);
    ASSERT_EQ(stem->GetNoteCount(), 2);
    // The rest of code 2 sits at its bottom (25): step 0x8003 is moved to 0x8004.
    auto* rest = dynamic_cast<CRestChunk*>(events[1]->GetVoiceSlot(2));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetBasePitch(), 0x8004 | 0x80000);
    // This event came from 'grcn', which differs from 'vrte' only in making a grace event.
    EXPECT_TRUE(events[2]->IsGrace());
    // The tie joins the first note of the first stem to the first note of the stem in measure 2;
    // the second 'tie-' names no tie.
    const auto later = ChunksOf<CVerticalEventChunk>(loaded->Measure(1, 0), Tag("vert"));
    ASSERT_EQ(later.size(), 1u);  // the rest of code 12 makes no chunk
    // A code above the normal durations is a multi-measure rest. Its 12 goes to the column as a
    // count.
    EXPECT_EQ(loaded->Column(1)->GetMultiRestCount(), 12);
    auto* laterStem = dynamic_cast<CStemChunk*>(later[0]->GetVoiceSlot(1));
    ASSERT_NE(laterStem, nullptr);
    // Three tie records are in the row, but only number 9 has both a start and an end, so one
    // spanner is made.
    ASSERT_EQ(loaded->Manager()->GetStaff(0)->GetLongChunks().size(), 1u);
    auto* tie = dynamic_cast<CTieChunkData*>(loaded->Manager()->GetStaff(0)->GetLongChunks()[0].get());
    ASSERT_NE(tie, nullptr);
    // y grows downwards in the old file: the inner points at 20 lie below the ends at 10, so the
    // tie bends down.
    EXPECT_TRUE(tie->IsBelowFlag());
    // A note has two places for a tie, and either may hold this one. Each note counts once, so 2
    // means exactly one note at each end.
    int tiedNotes = 0;
    for (CStemChunk* s : {stem, laterStem}) {
        for (int i = 0; i < s->GetNoteCount(); ++i) {
            if (s->GetNoteAt(i)->GetTie(0) == tie || s->GetNoteAt(i)->GetTie(1) == tie) ++tiedNotes;
        }
    }
    EXPECT_EQ(tiedNotes, 2);
}

TEST(LegacySymbols, BeamsTakeTheStemsOfTheirNumberAcrossBarlines) {
    // Staff space 10. The first member keeps its direction (its top gives the start height), the
    // last does not (its bottom gives the end height); a 'bea~' after a rest or of an unknown
    // number adds nothing.
    TRow row = RowOf(TwoMeasures({Rec("vrte", b::Event(kV), 300, 0, 320, 40), Rec("stem", b::Stem(kV, 5, 0, 8, 0), 300, 5, 320, 40),
                                  Rec("not~", b::Note(kV, 4, 0)), Rec("beam", b::Beam(kV, 3, 77, 88), 300, 0, 3320, 40),
                                  Rec("bea~", b::Member(kV, 9)), Rec("vrte", b::Event(kV), 900, 0, 920, 40),
                                  Rec("stem", b::Stem(kV, 5, 0, 0, 0), 900, 0, 920, 40), Rec("bea~", b::Member(kV, 3)),
                                  Rec("vrte", b::Event(kV), 1500, 0, 1520, 40), Rec("stem", b::Stem(kV, 5, 0, 8, 0), 1500, 7, 1520, 40),
                                  Rec("not~", b::Note(kV, 3, 0)), Rec("bea~", b::Member(kV, 3))},
                                 {Rec("vrte", b::Event(kV), 3300, 0, 3320, 40), Rec("stem", b::Stem(kV, 5, 0, 1, 0), 3300, 0, 3320, 44),
                                  Rec("not~", b::Note(kV, 5, 0)), Rec("bea~", b::Member(kV, 3))}));
    auto loaded = LoadOld(kV, OnePart({LegacyLine(kV, {row})}));
    ASSERT_TRUE(loaded->ok) << loaded->error;
    const auto& spanners = loaded->Manager()->GetStaff(0)->GetLongChunks();
    ASSERT_EQ(spanners.size(), 1u);
    auto* beam = dynamic_cast<CBeamChunkData*>(spanners[0].get());
    ASSERT_NE(beam, nullptr);
    // Gives null when the event is missing or when voice 0 holds a rest, so that the assertion on
    // the members reports it instead of the test crashing.
    const auto stemOf = [&](int column, size_t event) -> CDurationChunk* {
        const auto events = ChunksOf<CVerticalEventChunk>(loaded->Measure(column, 0), Tag("vert"));
        return event < events.size() ? dynamic_cast<CStemChunk*>(events[event]->GetVoiceSlot(0)) : nullptr;
    };
    // Event 1 of measure 0 is the rest and is passed over, although a 'bea~' with the right number
    // follows it.
    const std::vector<CDurationChunk*> members{stemOf(0, 0), stemOf(0, 2), stemOf(1, 0)};
    for (CDurationChunk* stem : members) ASSERT_NE(stem, nullptr);
    EXPECT_EQ(beam->GetStems(), members);
    for (CDurationChunk* stem : members) EXPECT_EQ(stem->GetBeam(), beam);
    EXPECT_TRUE(beam->SpansMeasures());
    // The beam record stores 77 and 88, but neither is used. The first stem's top of 5 gives 5 *
    // 512 / 10 = 256 below the top line, the last stem's bottom of 44 gives 2252.
    EXPECT_EQ(beam->GetStartHeight(), 0x08000000 | (0x800800 - 5 * 512 / 10));
    EXPECT_EQ(beam->GetEndHeight(), 0x08000000 | (0x800800 - 44 * 512 / 10));
    ExpectStableSave(*loaded->Score());
}

// Down stems under one beam, the first tied to the note of the next measure. The beam waits for
// its members like a read beam: its stem ends are not placed before the stems hold their notes,
// so the heads stand on the side of a down stem and the tie keeps its length through a reload.
TEST(LegacySymbols, ATieFromABeamedDownStemKeepsItsLengthThroughAReload) {
    TRow row = RowOf(TwoMeasures({Rec("vrte", b::Event(kV), 300, 0, 320, 40), Rec("stem", b::Stem(kV, 5, 0, 1, 0), 300, 0, 320, 40),
                                  Rec("not~", b::Note(kV, 4, 0)), Rec("tieb", b::Arc(kV, "tieb", 1, {}), 300, 0, 3300, 40),
                                  Rec("beam", b::Beam(kV, 3), 300, 0, 900, 40), Rec("vrte", b::Event(kV), 900, 0, 920, 40),
                                  Rec("stem", b::Stem(kV, 5, 0, 1, 0), 900, 0, 920, 44), Rec("not~", b::Note(kV, 6, 0)),
                                  Rec("bea~", b::Member(kV, 3))},
                                 {Rec("vrte", b::Event(kV), 3300, 0, 3320, 40), Rec("stem", b::Stem(kV, 4, 0, 1, 0), 3300, 0, 3320, 40),
                                  Rec("not~", b::Note(kV, 4, 0)), Rec("tie-", b::Arc(kV, "tie-", 1, {}), 300, 0, 3300, 40)}));
    auto converted = LoadOld(kV, OnePart({LegacyLine(kV, {row})}));
    ASSERT_TRUE(converted->ok) << converted->error;
    auto reloaded = LoadLegacy(SaveLegacy(*converted->Score()));
    ASSERT_TRUE(reloaded->ok) << reloaded->error;
    // The same checks run on both scores, since the heads could stand right after the conversion
    // and wrong after the reload, or the other way round.
    for (const TLegacyLoaded* score : {converted.get(), reloaded.get()}) {
        const auto events = ChunksOf<CVerticalEventChunk>(score->Measure(0, 0), Tag("vert"));
        ASSERT_EQ(events.size(), 2u);
        CStemChunk* stem = nullptr;
        // Takes the first slot that holds a stem, so the check does not depend on the voice the
        // converter picks.
        for (int32_t voice = 0; voice < 4 && stem == nullptr; ++voice)
            stem = dynamic_cast<CStemChunk*>(events[0]->GetVoiceSlot(voice));
        ASSERT_NE(stem, nullptr);
        ASSERT_TRUE(stem->IsBeamed());
        EXPECT_TRUE(stem->GetStemDirection());
        EXPECT_FALSE(stem->HasHeadsLeft());
    }
    const auto tieOf = [](const TLegacyLoaded& score) {
        for (const auto& spanner : score.Manager()->GetStaff(0)->GetLongChunks()) {
            if (auto* tie = dynamic_cast<CTieChunkData*>(spanner.get())) return tie;
        }
        // The cast is needed because the lambda's return type is deduced: a bare nullptr has
        // another type than the pointer returned in the loop.
        return static_cast<CTieChunkData*>(nullptr);
    };
    const CTieChunkData* before = tieOf(*converted);
    const CTieChunkData* after = tieOf(*reloaded);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    // All four points are compared, the ends as well as the control points, because a head on the
    // wrong side of the stem would change the length of the tie.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(before->GetPoint(i).x, after->GetPoint(i).x) << "point " << i;
        EXPECT_EQ(before->GetPoint(i).y, after->GetPoint(i).y) << "point " << i;
    }
    ExpectStableSave(*converted->Score());
}

TEST(LegacySymbols, TupletsEncloseTheirEventsAndFollowTheirEndRecords) {
    // Tuplet 5 (7 against 4) starts at the event at 300 in voice 2 and is carried by its 'tup~'
    // into the next measure; tuplet 6 (7 against 2) follows a rest, so it has no voice.
    TRow row = RowOf(TwoMeasures({Rec("vrte", b::Event(kV), 300, 0, 320, 40), Rec("stem", b::Stem(kV, 4, 0, 8, 2), 300, 0, 320, 40),
                                  Rec("not~", b::Note(kV, 4, 0)), Rec("tupl", b::Tuplet(kV, 5, 7, 4), 290, 0, 900, 30),
                                  Rec("vrte", b::Event(kV), 900, 0, 920, 40), Rec("stem", b::Stem(kV, 4, 0, 8, 2), 900, 0, 920, 40),
                                  Rec("not~", b::Note(kV, 4, 0)), Rec("tup~", b::Member(kV, 5, 6)),
                                  Rec("vrte", b::Event(kV), 1500, 0, 1520, 40), Rec("stem", b::Stem(kV, 4, 0, 0, 0), 1500, 0, 1520, 40),
                                  Rec("tupl", b::Tuplet(kV, 6, 7, 2), 1490, 10, 1600, 20), Rec("tup~", b::Member(kV, 8, 6))},
                                 {Rec("vrte", b::Event(kV), 3300, 0, 3320, 40), Rec("stem", b::Stem(kV, 4, 0, 8, 2), 3300, 0, 3320, 40),
                                  Rec("not~", b::Note(kV, 4, 0)), Rec("tup~", b::Member(kV, 5, 6))}));
    // A second part: a 'tupl' before any event makes nothing, and its 'tup~' 5 does not reach the
    // first part's tuplet.
    TRow other = RowOf(TwoMeasures({Rec("tupl", b::Tuplet(kV, 5, 3, 2), 290, 0, 900, 30), Rec("vrte", b::Event(kV), 600, 0, 620, 40),
                                    Rec("stem", b::Stem(kV, 4, 0, 8, 0), 600, 0, 620, 40), Rec("tup~", b::Member(kV, 5, 6))}));
    TScore score = OnePart({LegacyLine(kV, {row})});
    // The second part uses tuplet number 5 again on purpose, so a number remembered across parts
    // would show up as a wrong member or end.
    score.parts.push_back(OnePart({LegacyLine(kV, {other})}).parts[0]);
    auto loaded = LoadOld(kV, score);
    ASSERT_TRUE(loaded->ok) << loaded->error;
    EXPECT_TRUE(loaded->Manager(1)->GetStaff(0)->GetLongChunks().empty());
    const auto& spanners = loaded->Manager()->GetStaff(0)->GetLongChunks();
    ASSERT_EQ(spanners.size(), 2u);
    // Computed in floating point and then cut: 300 gives 3276 and 1500 gives 16384. The x has to
    // be taken from the start of its own column, so the event at 3300 also counts as 300.
    const auto position = [](int x) { return int(x * 32768.0 / 3000); };
    const auto height = [](int y) { return 0x08000000 | (0x800800 - y * 512 / 10); };
    struct Case {
        int actual, normal;
        const char* label;
        int voice;
        int startColumn, startX, endColumn, endX, middleY;
        size_t members;
    } cases[] = {{7, 4, "7:4", 2, 0, 300, 1, 300, 15, 3}, {7, 2, "7", -1, 0, 1500, 0, 1500, 15, 1}};
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        auto* tuplet = dynamic_cast<CTupletChunkData*>(spanners[i].get());
        // The spanners stand in the order of their records, which pairs each of them with its
        // case.
        ASSERT_NE(tuplet, nullptr);
        EXPECT_EQ(tuplet->GetActualCount(), c.actual);
        EXPECT_EQ(tuplet->GetNormalCount(), c.normal);
        EXPECT_EQ(tuplet->GetText(), c.label);
        EXPECT_EQ(tuplet->GetVoice(), c.voice);
        // Both ends of the bracket lie at the middle of the record's box: 0 to 30 and 10 to 20
        // both give 15, which is 768 below 0x800800.
        EXPECT_EQ(tuplet->GetBracketHeight(0), height(c.middleY));
        EXPECT_EQ(tuplet->GetBracketHeight(1), height(c.middleY));
        ASSERT_TRUE(tuplet->GetStartAnchor() && tuplet->GetEndAnchor());
        EXPECT_EQ(tuplet->GetStartAnchor()->GetMeasure(), loaded->Measure(c.startColumn, 0));
        // The anchors stand one position outside the events they enclose. For the events at 300
        // that means 3275 at the start and 3277 at the end.
        EXPECT_EQ(tuplet->GetStartAnchor()->GetPosition(), position(c.startX) - 1);
        EXPECT_EQ(tuplet->GetEndAnchor()->GetMeasure(), loaded->Measure(c.endColumn, 0));
        EXPECT_EQ(tuplet->GetEndAnchor()->GetPosition(), position(c.endX) + 1);
        EXPECT_EQ(tuplet->GetMembers().size(), c.members);
    }
    // The moved end anchor is a chunk of its new measure only.
    EXPECT_EQ(ChunksOf<CLongChunkEnd>(loaded->Measure(0, 0), Tag("tup]")).size(), 1u);
    // Column 0 keeps the end of tuplet 6, which its rest closes at once; column 1 holds the end of
    // tuplet 5. Two in column 0 would mean that the old place was not cleared.
    EXPECT_EQ(ChunksOf<CLongChunkEnd>(loaded->Measure(1, 0), Tag("tup]")).size(), 1u);
    ExpectStableSave(*loaded->Score());
}

TEST(LegacySymbols, ATupletAtAnEventFarBeforeItsColumnStaysInRange) {
    // Column 0 is one unit wide and the event lies 65536 units left of it: the smallest position
    // the symbols' reader allows, and the start anchor before it does not pass it.
    TRow row = RowOf({Bare("sbeg"), Rec("vrte", b::Event(kV), -32768, 0, -32760, 40, -32768),
                      Rec("stem", b::Stem(kV, 4, 0, 8, 0), -32768, 0, -32760, 40), Rec("not~", b::Note(kV, 4, 0)),
                      Rec("tupl", b::Tuplet(kV, 1, 3, 2), -32768, 0, -32760, 40), Rec("tup~", b::Member(kV, 1, 6)),
                      Bare("fill"), Rec("barl", b::Barline(kV, 0), 1), Bare("fill"), Bare("send")});
    auto loaded = LoadOld(kV, OnePart({LegacyLine(kV, {row})}));
    ASSERT_TRUE(loaded->ok) << loaded->error;
    const auto& spanners = loaded->Manager()->GetStaff(0)->GetLongChunks();
    ASSERT_EQ(spanners.size(), 1u);
    auto* tuplet = dynamic_cast<CTupletChunkData*>(spanners[0].get());
    ASSERT_TRUE(tuplet && tuplet->GetStartAnchor() && tuplet->GetEndAnchor());
    // The event itself lies at the limit. Its anchor would normally stand one position earlier,
    // but that would be out of range, so it is held at the same value.
    EXPECT_EQ(tuplet->GetStartAnchor()->GetPosition(), -qvrange::kMaxPosition);
    // The end anchor has room and keeps the usual distance of one position.
    EXPECT_EQ(tuplet->GetEndAnchor()->GetPosition(), -qvrange::kMaxPosition + 1);
}

TEST(LegacySymbols, RestStepsNextToTheMiddleLineBecomeIt) {
    // Staff space 10: bottom 17 gives step 0x8005, 25 gives 0x8003, 40 gives 0x8000.
    for (auto [bottom, step] : {std::pair{17, 0x8004}, {25, 0x8004}, {40, 0x8000}}) {
        // A step is half a space, so 5 units, counted up from 40. A bottom of 17 gives 23 / 5 =
        // 4.6, rounded to 5; 25 gives 3; both are pulled to 4, the middle line. Only the direct
        // neighbours move, so 40 stays at 0.
        TRow row = RowOf(TwoMeasures({Rec("vrte", b::Event(kV), 300, 0, 320, 40),
                                      Rec("stem", b::Stem(kV, 2, 0, 0, 0), 300, 0, 320, bottom)}));
        auto loaded = LoadOld(kV, OnePart({LegacyLine(kV, {row})}));
        ASSERT_TRUE(loaded->ok) << loaded->error;
        const auto events = ChunksOf<CVerticalEventChunk>(loaded->Measure(0, 0), Tag("vert"));
        ASSERT_EQ(events.size(), 1u);
        auto* rest = dynamic_cast<CRestChunk*>(events[0]->GetVoiceSlot(0));
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->GetBasePitch(), step | 0x80000) << bottom;
    }
}

TEST(LegacySymbols, SignaturesClefsAndTheLeadingOffset) {
    // Row 0 gives the column 3/4; row 1's 6/8 only moves its measure's content start to 500.
    TRow top = RowOf(TwoMeasures({Rec("clef", b::Clef(kV, 2), 10, 0, 200, 40), Rec("tmsg", b::TimeSig(kV, 3, 4), 210, 0, 300, 40),
                                  Rec("kysg", b::KeySig(kV, 16, 3), 310, 0, 400, 40)}));
    TRow bottom = RowOf(TwoMeasures({Rec("tmsg", b::TimeSig(kV, 6, 8), 300, 0, 500, 40),
                                     Rec("dyns", b::Dyns(kV, 1), 1000, 0, 1100, 40),
                                     Rec("clef", b::Clef(kV, 0x80 | 3), 2000, 0, 2100, 40)}));
    auto loaded = LoadOld(kV, OnePart({LegacyLine(kV, {top, bottom})}, 2));
    ASSERT_TRUE(loaded->ok) << loaded->error;
    // A time signature belongs to the whole column, so only one can win: the one of the upper row.
    const CTimeSignatureChunk* signature = loaded->Column(0)->GetTimeSignature();
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->GetNumerator(), 3);
    EXPECT_EQ(signature->GetBeatValue(), 4);
    const auto clefs = ChunksOf<CClefChunk>(loaded->Measure(0, 0), Tag("clef"));
    ASSERT_EQ(clefs.size(), 1u);
    EXPECT_EQ(clefs[0]->GetKind(), 2);
    // A clef at the start of the measure is part of its lead-in and gets position 0 whatever its x
    // was; a clef further in keeps a position of its own.
    EXPECT_EQ(clefs[0]->GetPosition(), 0);
    const CKeySignatureChunk* key = loaded->Measure(0, 0)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetCount(), 3);
    // The key kind is translated as well: a stored 16 becomes 128.
    EXPECT_EQ(key->GetKind(), 128);
    const auto dynamics = ChunksOf<CDynaSymbolChunk>(loaded->Measure(0, 1), Tag("dyns"));
    ASSERT_EQ(dynamics.size(), 1u);
    // The signature ends at 500, so positions count from there over the 2500 that are left: (1000
    // - 500) * 32768 / 2500 = 6553.
    EXPECT_EQ(dynamics[0]->GetPosition(), int(500.0 * 32768 / 2500));
    const auto inner = ChunksOf<CClefChunk>(loaded->Measure(0, 1), Tag("clef"));
    ASSERT_EQ(inner.size(), 1u);
    // The clef was stored as 0x80 with kind 3 added; the upper bit is taken off before the kind is
    // used. Its position is counted like the one above, with 2000 - 500 = 1500.
    EXPECT_EQ(inner[0]->GetKind(), 3);
    EXPECT_EQ(inner[0]->GetPosition(), int(1500.0 * 32768 / 2500));
}

TEST(LegacySymbols, ArpeggiosOfOneNumberJoinWithinAPartOnly) {
    const auto row = [] {
        return RowOf(TwoMeasures({Rec("vrte", b::Event(kV), 300, 0, 320, 40), Rec("stem", b::Stem(kV, 4, 0, 8, 0), 300, 0, 320, 40),
                                  Rec("not~", b::Note(kV, 4, 0)), Rec("arpg", b::Arpeggio(kV, 7, 0, 0, 1, 2), 280, 0, 299, 40)}));
    };
    TScore score = OnePart({LegacyLine(kV, {row(), row()})}, 2);
    score.parts.push_back(OnePart({LegacyLine(kV, {row()})}).parts[0]);
    auto loaded = LoadOld(kV, score);
    ASSERT_TRUE(loaded->ok) << loaded->error;
    const auto arpeggioOf = [&](int part, int staff) {
        const auto events = ChunksOf<CVerticalEventChunk>(loaded->Measure(0, staff, part), Tag("vert"));
        // Null when the measure does not have exactly one event, so a lost or doubled event fails
        // the assertion below.
        return events.size() == 1 ? events[0]->GetArpeggio() : nullptr;
    };
    CArpeggioChunk* upper = arpeggioOf(0, 0);
    CArpeggioChunk* lower = arpeggioOf(0, 1);
    CArpeggioChunk* other = arpeggioOf(1, 0);
    ASSERT_TRUE(upper && lower && other);
    EXPECT_EQ(upper->GetPartnerBelow(), lower);
    EXPECT_EQ(lower->GetPartnerAbove(), upper);
    // The other part uses number 7 as well, yet it gets no partner, and the lower staff of the
    // first part does not reach on into it.
    EXPECT_EQ(other->GetPartnerAbove(), nullptr);
    EXPECT_EQ(lower->GetPartnerBelow(), nullptr);
}

TEST(LegacySymbols, AnEventLeftWithoutVoicesGoesWithoutItsArpeggio) {
    // The only 'stem' is a multi-measure rest: the event holds nothing but an arpeggio.
    TRow row = RowOf(TwoMeasures({Rec("vrte", b::Event(kV), 300, 0, 320, 40), Rec("stem", b::Stem(kV, 12, 0, 0, 0), 300, 0, 320, 40),
                                  Rec("arpg", b::Arpeggio(kV, 1, 0, 0, 0), 280, 0, 299, 40)}));
    auto loaded = LoadOld(kV, OnePart({LegacyLine(kV, {row})}));
    ASSERT_TRUE(loaded->ok) << loaded->error;
    EXPECT_EQ(loaded->Column(0)->GetMultiRestCount(), 12);
    // The rest makes no chunk, so no voice is left, and an event without voices is removed
    // together with the arpeggio attached to it.
    EXPECT_TRUE(ChunksOf<CVerticalEventChunk>(loaded->Measure(0, 0), Tag("vert")).empty());
    ExpectStableSave(*loaded->Score());
}

TEST(LegacySymbols, PedalLinesTakeTheStepsBeforeTheirLast) {
    // A line of three steps stored: its two ends, and of the inner steps only those below 2.
    for (auto [step, steps] : {std::pair{1, 3u}, {2, 2u}}) {
        SCOPED_TRACE(step);
        // The second step, at 1100, is the last one with number 4 and stands for the end of the
        // line. The third has number 5, which no line carries, and is passed over.
        TRow row = RowOf(TwoMeasures({Rec("pedd", b::PedalLine(kV, 4, 3, 16), 400, 20, 3400, 40),
                                      Rec("ped^", b::PedalStep(kV, 1000, 4, step, 16)), Rec("ped^", b::PedalStep(kV, 1100, 4, 1, 1)),
                                      Rec("ped^", b::PedalStep(kV, 1200, 5, 1, 16)),
                                      Rec("tril", b::Trill(kV, 1, 2, 3), 400, 0, 3400, 30)}));
        auto loaded = LoadOld(kV, OnePart({LegacyLine(kV, {row})}));
        ASSERT_TRUE(loaded->ok) << loaded->error;
        const auto& spanners = loaded->Manager()->GetStaff(0)->GetLongChunks();
        ASSERT_EQ(spanners.size(), 2u);
        auto* pedal = dynamic_cast<CLongPedalChunkData*>(spanners[0].get());
        ASSERT_NE(pedal, nullptr);
        EXPECT_EQ(pedal->GetKind(), 8);
        // With an inner step of 1 the line has its two ends and that step, so 3. With 2 the inner
        // step is dropped and the two ends remain.
        EXPECT_EQ(pedal->GetSteps().size(), steps);
        // The hook is the height of the record's box: from 20 to 40 is two spaces, 2048 - 1024 =
        // 1024.
        EXPECT_EQ(pedal->GetHook(), 40 * 512 / 10 - 20 * 512 / 10);
        auto* trill = dynamic_cast<CTrillChunkData*>(spanners[1].get());
        ASSERT_NE(trill, nullptr);
        // Kind 2 of the trill record gives accidental 128, as in the table of derived values. The
        // trill's height comes from the bottom of its box at 30.
        EXPECT_EQ(trill->GetAccidental(), 128);
        EXPECT_EQ(trill->GetVoice(), 3);
        EXPECT_EQ(trill->GetBasePosition(), 0x08000000 | (0x800800 - 30 * 512 / 10));
        ExpectStableSave(*loaded->Score());
    }
}

TEST(LegacySymbols, JumpsRepeatSignsTextsAndSpanners) {
    CPool pool;
    const int slot = pool.AddText("dolce", 2);
    TRow row = RowOf(TwoMeasures({Rec("repe", b::Repe(kV, 10), 1000, 0, 1100, 40), Rec("repe", b::Repe(kV, 3), 2800, 0, 2900, 40),
                                  Rec("text", b::Text(kV, 0), 500, 20, 700, 40),
                                  Rec("dyna", b::Hairpin(kV, 1, 1, 1), 400, 0, 3400, 40),
                                  Rec("slur", b::Arc(kV, "slur", 1, {{{400, 30}, {500, 10}, {3300, 10}, {3400, 30}}}, 5), 400, 10, 3400, 30)}));
    row.pool = pool.Get();
    // The record is replaced once the pool's size is known. Index 3 counts 'sbeg' as 0, so a
    // record added before the text has to change this number.
    row.records[3] = Rec("text", b::Text(kV, int(row.pool.size()) - slot), 500, 20, 700, 40, 0, 1);
    TScore score = OnePart({LegacyLine(kV, {row})});
    score.textStyles = {TextStyle(kV, "A", 10), TextStyle(kV, "B", 10), TextStyle(kV, "C", 10)};
    {
        auto loaded = LoadOld(kV, score);
        ASSERT_TRUE(loaded->ok) << loaded->error;
        // Code 10 is not a jump at all but marks the measure as a repeat of the last one. Code 3
        // goes to the barline that closes the measure, so the two 'repe' records end up in
        // different places.
        EXPECT_TRUE(loaded->Measure(0, 0)->IsRepeatLast());
        CBarlineChunk* end = loaded->Column(0)->GetBarline(false);
        ASSERT_EQ(end->GetJumpCount(), 1);
        EXPECT_EQ(end->GetJump(0)->GetKind(), 3);
        const auto texts = ChunksOf<CTextChunk>(loaded->Measure(0, 0), Tag("text"));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->GetText().GetLine(0), "dolce");
        EXPECT_EQ(texts[0]->GetText().GetStyle(), 2);
        // The converter gives the word the own staff's selector, as every later load would.
        EXPECT_EQ(texts[0]->GetVerticalPosition(), 0x08000000 | (0x800800 - 20 * 512 / 10));
        const auto& spanners = loaded->Manager()->GetStaff(0)->GetLongChunks();
        ASSERT_EQ(spanners.size(), 2u);
        auto* hairpin = dynamic_cast<CHairpinChunkData*>(spanners[0].get());
        ASSERT_NE(hairpin, nullptr);
        EXPECT_EQ(hairpin->GetVoice(), 1);
        // The hairpin lies at the middle of its box, 20 between 0 and 40, and not at an edge as
        // the text above does.
        EXPECT_EQ(hairpin->GetBasePosition(), 0x08000000 | (0x800800 - 20 * 512 / 10));
        EXPECT_EQ(hairpin->GetStartAnchor()->GetMeasure(), loaded->Measure(0, 0));
        EXPECT_EQ(hairpin->GetEndAnchor()->GetMeasure(), loaded->Measure(1, 0));
        auto* slur = dynamic_cast<CSlurChunkData*>(spanners[1].get());
        ASSERT_NE(slur, nullptr);
        // Stored as voice 5, which wraps round to 1.
        EXPECT_EQ(slur->GetVoice(), 1);
        const auto h = [](int y) { return 0x08000000 | (0x800800 - y * 512 / 10); };
        EXPECT_EQ(slur->GetPoint(0).y, h(30));
        // Control points are stored relative to the ends: the first is 500 - 400 = 100 from the
        // start, 20 units higher, which is 1024 in the new heights.
        EXPECT_EQ(slur->GetPoint(1).x, 100);
        EXPECT_EQ(slur->GetPoint(1).y, h(10) - h(30));
        // The second one is measured inwards from the end, 3400 - 3300 = 100, so it is positive
        // here although the point lies to the left.
        EXPECT_EQ(slur->GetPoint(2).x, 100);
        EXPECT_EQ(slur->GetPoint(2).y, h(10) - h(30));
        EXPECT_EQ(slur->GetPoint(3).y, h(30));
        // The slur starts one staff space left of its record.
        EXPECT_EQ(slur->GetStartAnchor()->GetPosition(), int(390.0 * 32768 / 3000));
        EXPECT_EQ(slur->GetEndAnchor()->GetMeasure(), loaded->Measure(1, 0));
    }
}

// Whole files --------------------------------------------------------------------------------------

TEST(LegacyFile, AConvertedScoreSavesAndLoadsUnchanged) {
    CPool pool;
    const int slot = pool.AddText("Tempo", 0);
    TRow top = RowOf(TwoMeasures({Rec("clef", b::Clef(kV, 1), 10, 0, 200, 40), Rec("tmsg", b::TimeSig(kV, 2, 4), 210, 0, 300, 40),
                                  Rec("vrte", b::Event(kV), 400, 0, 420, 40), Rec("stem", b::Stem(kV, 4, 0, 8, 0), 400, 0, 420, 40),
                                  Rec("not~", b::Note(kV, 4, 0)), Rec("tieb", b::Arc(kV, "tieb", 1, {}), 400, 0, 3500, 40),
                                  Rec("arpg", b::Arpeggio(kV, 1, 0, 0, 0), 380, 0, 399, 40),
                                  Rec("cres", b::LineSpan(kV, "cres", 1, 2), 400, 0, 3400, 40),
                                  Rec("text", b::Text(kV, 0), 500, 0, 600, 40), Rec("temk", b::TempoMark(kV, 0x0104, 96), 700, 0, 800, 40),
                                  Rec("guch", b::Chord(kV, 2, "m", 0x65, {1, 0, 2, 0, 3, 0}), 800, 0, 900, 40)},
                                 {Rec("vrte", b::Event(kV), 3500, 0, 3520, 40), Rec("stem", b::Stem(kV, 4, 0, 8, 0), 3500, 0, 3520, 40),
                                  Rec("not~", b::Note(kV, 4, 0)), Rec("tie-", b::Arc(kV, "tie-", 1, {}), 400, 0, 3500, 40),
                                  Rec("repe", b::Repe(kV, 2), 5900, 0, 5950, 40)}));
    top.pool = pool.Get();
    // Index 9 is the 'text' record, counted with 'sbeg' as 0. It can point into the pool only now
    // that the pool is complete.
    top.records[9] = Rec("text", b::Text(kV, int(top.pool.size()) - slot), 500, 0, 600, 40, 0, 1);
    TRow bottom = RowOf(TwoMeasures({Rec("vrte", b::Event(kV), 400, 0, 420, 40), Rec("stem", b::Stem(kV, 2, 0, 0, 1), 400, 0, 420, 40),
                                     Rec("all8", b::LineSpan(kV, "all8", 1, 4096), 400, 0, 3400, 40)}));
    TScore score = OnePart({LegacyLine(kV, {top, bottom}), LegacyLine(kV, {top, bottom})}, 2);
    // The second part repeats every number of the first, and so does the second line of each part.
    // Ties and other spanners must therefore be matched within their own line and part.
    score.parts.push_back(score.parts[0]);
    auto converted = LoadOld(kV, score);
    ASSERT_TRUE(converted->ok) << converted->error;
    // Two lines of two columns each, counted for the second part to show that it was read to its
    // end.
    EXPECT_EQ(converted->Manager(1)->GetSystemCount(), 4);
    ExpectStableSave(*converted->Score());
    auto reloaded = LoadLegacy(SaveLegacy(*converted->Score()));
    ASSERT_TRUE(reloaded->ok) << reloaded->error;
    EXPECT_EQ(reloaded->Score()->GetPartCount(), 2);
    // Each line: a tie and a crescendo in the upper staff, an ottava in the lower one.
    EXPECT_EQ(reloaded->Manager()->GetStaff(0)->GetLongChunks().size(), 4u);
    EXPECT_EQ(reloaded->Manager()->GetStaff(1)->GetLongChunks().size(), 2u);
}

// Values the symbols' readers would not take are mended as the readers mend them, so that the
// converted score saves into a file that loads again without repairs.
TEST(LegacyFile, ValuesTheReadersRefuseAreMendedSoTheSaveLoadsCleanly) {
    TRow row = RowOf(TwoMeasures({Rec("vrte", b::Event(kV), 300, 0, 320, 40), Rec("stem", b::Stem(kV, 0, 9, 8, 0, {0, 0, 0, 0, 0, 7}), 300, 0, 320, 40),
                                  Rec("not~", b::Note(kV, 4, 77)),
                                  Rec("temk", b::TempoMark(kV, 0x07FF, 96), 700, 0, 800, 40),
                                  Rec("fing", b::OneByte(kV, 50), 900, 0, 1000, 40)}));
    auto loaded = LoadOld(kV, OnePart({LegacyLine(kV, {row})}));
    ASSERT_TRUE(loaded->ok) << loaded->error;
    // Duration code, dots, accidental, beat unit, tempo dots and rehearsal number.
    EXPECT_EQ(loaded->repairs.size(), 6u);
    // A tremolo of seven strokes is held to the most the reader allows, as the reader holds it.
    const auto stems = ChunksOf<CVerticalEventChunk>(loaded->Measure(0, 0), Tag("vert"));
    ASSERT_FALSE(stems.empty());
    const CStemChunk* stem = nullptr;
    // The stem's voice does not matter here, so the first slot with a stem is taken.
    for (int32_t voice = 0; voice < 4 && stem == nullptr; ++voice)
        stem = dynamic_cast<const CStemChunk*>(stems[0]->GetVoiceSlot(voice));
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetArticulations().GetByte(CArticulationSet::kTremolo), CArticulationSet::kTremoloMax);
    const Bytes first = SaveLegacy(*loaded->Score());
    auto reloaded = LoadLegacy(first);
    ASSERT_TRUE(reloaded->ok) << reloaded->error;
    // The message is put together only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(reloaded->repairs.empty()) << reloaded->repairs.front();
    ExpectStableSave(*loaded->Score());
    // Saved again after the reload, nothing but the object ids may differ: the same records of the
    // same lengths, here checked for the stem's marks.
    const Bytes second = SaveLegacy(*reloaded->Score());
    EXPECT_EQ(RecordFrames(second), RecordFrames(first));
}

// Damaged files ------------------------------------------------------------------------------------

TEST(LegacyFile, DamagedFilesAreReportedNotRead) {
    TScore score =
        OnePart({LegacyLine(kV, {RowOf(TwoMeasures({Rec("vrte", b::Event(kV), 300, 0, 320, 40)}))})});
    const Bytes whole = ScoreFile(kV, score);
    // The cuts fall inside the header, a little further on, in the middle and three bytes before
    // the end. Even the last one, which loses almost nothing, has to be refused.
    for (size_t cut : {size_t(8), size_t(40), whole.size() / 2, whole.size() - 3}) {
        SCOPED_TRACE(cut);
        auto loaded = LoadLegacy(Bytes(whole.begin(), whole.begin() + long(cut)));
        EXPECT_FALSE(loaded->ok);
        EXPECT_NE(loaded->error.find("Damaged score data"), std::string::npos) << loaded->error;
        // A failed load must not leave the parts that were read before the damage, or a half score
        // would pass for a whole one.
        EXPECT_EQ(loaded->Score()->GetPartCount(), 0);
    }
    TScore many = OnePart({});
    // This file is complete, but 101 staves are too many. A count like this is refused instead of
    // being mended, so the load ends with an error.
    many.parts[0].staves.assign(101, TStaff());
    auto loaded = LoadOld(kV, many);
    EXPECT_FALSE(loaded->ok);
    EXPECT_FALSE(loaded->error.empty());
}

TEST(LegacyFile, OutOfRangeValuesAreMendedInPlace) {
    struct Case {
        const char* name;
        TScore score;
    };
    std::vector<Case> cases;
    // Cases built on this row also carry trouble of their own: the text points 900 bytes back into
    // a pool that RowOf leaves unfilled, and the last clef ends at 5000 in a column of 3000.
    TRow row = RowOf(TwoMeasures({Rec("vrte", b::Event(kV), 300, 0, 320, 40), Rec("stem", b::Stem(kV, 2, 0, 0, 0), 300, 0, 320, 40),
                                  Rec("text", b::Text(kV, 900), 400, 0, 500, 40), Rec("clef", b::Clef(kV, 0x81), 2900, 0, 2990, 40),
                                  Rec("clef", b::Clef(kV, 1), 0, 0, 5000, 40)}));
    {
        TScore s = OnePart({LegacyLine(kV, {row})});
        // Dots are turned into units by dividing by the resolution, so 0 has to be replaced before
        // the first coordinate is converted.
        s.parts[0].pages[0].dpi = 0;
        cases.push_back({"dpi 0", s});
    }
    {
        TScore s = OnePart({LegacyLine(kV, {row})});
        // A staff space is a quarter of the staff size, and 3 / 4 is 0 in whole numbers. Heights
        // are divided by the space, so it cannot stay 0.
        s.staffSizes = {{0, 3}};
        cases.push_back({"staff space 0", s});
    }
    {
        TScore s = OnePart({LegacyLine(kV, {row})});
        s.staffSizes.assign(20, {0, 40});
        cases.push_back({"20 staff sizes", s});
    }
    {
        // Only a few sizes are stored, and the entry asks for number 40.
        TScore s = OnePart({LegacyLine(kV, {row}, {{0, 40, 0}})});
        cases.push_back({"size index past the count", s});
    }
    {
        // The second entry names staff 9 in a part with a single staff.
        TScore s = OnePart({LegacyLine(kV, {row, row}, {{0, 0, 0}, {9, 0, 0}})});
        cases.push_back({"row past the staves", s});
    }
    {
        TScore s = OnePart({LegacyLine(
            kV, {RowOf({Bare("sbeg"), Rec("vrte", b::Event(kV), 300, 0, 320, 40), Bare("send")})})});
        // A negative count with an empty table: there is no size to take, and the line has no
        // barline from which to make columns.
        s.staffSizeCount = -5;
        s.staffSizes.clear();
        cases.push_back({"a line without columns", s});
    }
    {
        // 8000 dots at 100 dpi: a start margin of 731520, more than the measure record's 16 bits.
        TScore s = OnePart({LegacyLine(kV, {row})});
        s.parts[0].pages[0].dpi = 100;
        // A size of 32000 gives a space of 8000 dots, and 8000 * 9144 / 100 = 731520 is the start
        // margin that results.
        s.staffSizes = {{0, 32000}};
        cases.push_back({"start margin past 16 bits", s});
    }
    {
        // At 100 dots an inch a gap of 60000 is 5486400 units, and half of it, 2743200, is still
        // too long for a padding. Both entries also name the same staff.
        TScore s = OnePart({LegacyLine(kV, {row, row}, {{0, 0, 60000}, {0, 0, 60000}})});
        s.parts[0].pages[0].dpi = 100;
        cases.push_back({"paddings past the longest length", s});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = LoadOld(kV, c.score);
        ASSERT_TRUE(loaded->ok) << loaded->error;
        ASSERT_EQ(loaded->Score()->GetPartCount(), 1);
        // Each mend is noted for the load's warning (the last case names a size the table lacks).
        EXPECT_FALSE(loaded->repairs.empty());
        // Being accepted is not enough: a mended value must also be one that the new format can
        // hold, or the save would change it again.
        ExpectStableSave(*loaded->Score());
        // The measures' margins are stored as they were converted.
        auto reloaded = LoadLegacy(SaveLegacy(*loaded->Score()));
        ASSERT_TRUE(reloaded->ok) << reloaded->error;
        EXPECT_TRUE(reloaded->repairs.empty()) << reloaded->repairs.front();
        // Only staff 0 is compared, as every case has just this one. A margin cut off while being
        // written would differ between the two scores.
        for (int32_t column = 0; column < loaded->Manager()->GetSystemCount(); ++column) {
            for (int32_t param : {CMeasure::kParamStartMargin, CMeasure::kParamLeftPadding, CMeasure::kParamRightPadding}) {
                EXPECT_EQ(reloaded->Measure(column, 0)->GetParam(param), loaded->Measure(column, 0)->GetParam(param))
                    << "column " << column << ", parameter " << param;
            }
        }
    }
}

TEST(LegacyFile, AClefFillingItsColumnGivesPositionZero) {
    // The start clef's leading offset (5000) passes the 3000 of the column: W - L <= 0.
    TRow row = RowOf(TwoMeasures({Rec("clef", b::Clef(kV, 1), 0, 0, 5000, 40), Rec("dyns", b::Dyns(kV, 2), 1000, 0, 1100, 40)}));
    auto loaded = LoadOld(kV, OnePart({LegacyLine(kV, {row})}));
    ASSERT_TRUE(loaded->ok) << loaded->error;
    const auto dynamics = ChunksOf<CDynaSymbolChunk>(loaded->Measure(0, 0), Tag("dyns"));
    ASSERT_EQ(dynamics.size(), 1u);
    // W - L is 3000 - 5000 = -2000 here. Dividing by it would turn the position negative, and a
    // difference of 0 could not be divided by at all, so such a measure puts its symbols at 0.
    EXPECT_EQ(dynamics[0]->GetPosition(), 0);
}

}  // namespace

// Every converted tag of one row: what each becomes, measure by measure and staff by staff, is the
// same after a save and a reload.
TEST(LegacyFile, EveryConvertedTagSurvivesASaveAndAReload) {
    CPool pool;
    const int slot = pool.AddText("cantabile", 0);
    TRow row = RowOf(TwoMeasures(
        {Rec("clef", b::Clef(kV, 1), 10, 0, 100, 40), Rec("kysg", b::KeySig(kV, 16, 2), 110, 0, 200, 40),
         Rec("tmsg", b::TimeSig(kV, 3, 4), 210, 0, 290, 40),
         Rec("vrte", b::Event(kV), 400, 0, 420, 40), Rec("stem", b::Stem(kV, 5, 0, 8, 0), 400, 0, 420, 40),
         Rec("not~", b::Note(kV, 4, 0)), Rec("beam", b::Beam(kV, 3), 400, 0, 900, 40),
         Rec("tieb", b::Arc(kV, "tieb", 1, {}), 400, 0, 3500, 40), Rec("tupl", b::Tuplet(kV, 4, 3, 2), 400, 0, 900, 40),
         Rec("arpg", b::Arpeggio(kV, 5, 1, 0, 0), 380, 0, 399, 40),
         Rec("grcn", b::Event(kV), 800, 0, 820, 40), Rec("stem", b::Stem(kV, 5, 0, 8, 0), 800, 0, 820, 40),
         Rec("not~", b::Note(kV, 5, 0)), Rec("bea~", b::Member(kV, 3)), Rec("tup~", b::Member(kV, 4, 6)),
         Rec("dyna", b::Hairpin(kV, 6, 1), 400, 0, 900, 40), Rec("cres", b::LineSpan(kV, "cres", 7, 2), 400, 0, 900, 40),
         Rec("all8", b::LineSpan(kV, "all8", 8, 4096), 400, 0, 900, 40),
         Rec("acct", b::LineSpan(kV, "acct", 9, 4), 400, 0, 900, 40),
         Rec("ritt", b::LineSpan(kV, "ritt", 10, 1), 400, 0, 900, 40), Rec("tril", b::Trill(kV, 11, 2), 400, 0, 900, 40),
         Rec("slur", b::Arc(kV, "slur", 12, {{{400, 30}, {500, 10}, {800, 10}, {900, 30}}}), 400, 10, 900, 30),
         Rec("pedd", b::PedalLine(kV, 13, 3, 16), 400, 20, 2900, 40), Rec("ped^", b::PedalStep(kV, 300, 13, 1, 16)),
         Rec("dyns", b::Dyns(kV, 3), 1000, 0, 1100, 40), Rec("temp", b::TempoWord(kV, 2), 1100, 0, 1200, 40),
         Rec("temk", b::TempoMark(kV, 0x0104, 96), 1200, 0, 1300, 40), Rec("brth", b::OneByte(kV, 1), 1300, 0, 1350, 40),
         Rec("fing", b::OneByte(kV, 2), 1400, 0, 1500, 40), Rec("pedl", b::OneByte(kV, 1), 1500, 0, 1600, 40),
         Rec("guch", b::Chord(kV, 2, "m", 0x65, {1, 0, 2, 0, 3, 0}), 1600, 0, 1700, 40),
         Rec("text", b::Text(kV, 0), 1700, 0, 1800, 40), Rec("repe", b::Repe(kV, 2), 2800, 0, 2900, 40)},
        {Rec("vrte", b::Event(kV), 3500, 0, 3520, 40), Rec("stem", b::Stem(kV, 5, 0, 8, 0), 3500, 0, 3520, 40),
         Rec("not~", b::Note(kV, 4, 0)), Rec("tie-", b::Arc(kV, "tie-", 1, {}), 400, 0, 3500, 40),
         Rec("repe", b::Repe(kV, 10), 4000, 0, 4100, 40)}));
    row.pool = pool.Get();
    // The text is looked up by its tag, as a fixed index in a row this long would break with the
    // next record added before it.
    for (TRecord& record : row.records) {
        if (record.tag == "text") record = Rec("text", b::Text(kV, int(row.pool.size()) - slot), 1700, 0, 1800, 40, 0, 1);
    }
    const TScore score = OnePart({LegacyLine(kV, {row})});

    // Measure chunk tags, spanner tags, heads and jumps: what the score holds apart from its ids.
    const auto contents = [](const TLegacyLoaded& loaded) {
        // Each finding is one line of text with its column in front. Duplicates are kept, so a
        // chunk that is lost or doubled shows as well as one that changes its kind.
        std::vector<std::string> found;
        const auto name = [](uint32_t tag) {
            // Takes the tag apart from the highest byte down, the reverse of how Tag() puts the
            // four letters together.
            return std::string{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
        };
        for (int column = 0; column < loaded.Manager()->GetSystemCount(); ++column) {
            CMeasure* measure = loaded.Measure(column, 0);
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                found.push_back(std::to_string(column) + " " + name(chunk->GetTag()));
                if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) {
                    for (int voice = 0; voice < CVerticalEventChunk::kVoices; ++voice) {
                        auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceSlot(voice));
                        // The heads of a stem form a chain. A slot without a stem starts with
                        // null, so the loop ends at once and a rest adds nothing.
                        for (CNoteChunk* head = stem != nullptr ? stem->GetFirstNote() : nullptr; head != nullptr;
                             head = stem->GetNextNote(head))
                            found.push_back(std::to_string(column) + " head " + std::to_string(head->GetPitch()));
                    }
                }
            }
            if (measure->GetKeySignature() != nullptr)
                found.push_back(std::to_string(column) + " key " + std::to_string(measure->GetKeySignature()->GetCount()));
            if (measure->IsRepeatLast()) found.push_back(std::to_string(column) + " repeat last");
            found.push_back(std::to_string(column) + " jumps " +
                            std::to_string(loaded.Column(column)->GetBarline(false)->GetJumpCount()));
        }
        for (const auto& spanner : loaded.Manager()->GetStaff(0)->GetLongChunks())
            found.push_back("spanner " + name(spanner->GetTag()));
        // Sorted, because the order of chunks and spanners may change in a reload without any
        // loss; only the contents count.
        std::sort(found.begin(), found.end());
        return found;
    };

    auto converted = LoadOld(kV, score);
    ASSERT_TRUE(converted->ok) << converted->error;
    const std::vector<std::string> before = contents(*converted);
    // Comparing the two lists would also succeed if the conversion had dropped the same things
    // both times. These entries make sure that the spanners, the key, the repeat and the jump were
    // made in the first place.
    for (const char* expected : {"spanner tie-", "spanner bea-", "spanner tup-", "spanner dyn-", "spanner cre-",
                                 "spanner al8-", "spanner acc-", "spanner tri-", "spanner slu-", "spanner ped-", "0 key 2",
                                 "1 repeat last", "0 jumps 1"})
        EXPECT_NE(std::find(before.begin(), before.end(), expected), before.end()) << expected;
    ExpectStableSave(*converted->Score());
    auto reloaded = LoadLegacy(SaveLegacy(*converted->Score()));
    ASSERT_TRUE(reloaded->ok) << reloaded->error;
    // The frames checked before cover tags and lengths only; this comparison adds the pitches of
    // the heads, the key and the jumps, which can change without changing a length.
    EXPECT_EQ(contents(*reloaded), before);
}
