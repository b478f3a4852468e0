/*
 * Checks how slurs, ties, hairpins, crescendo words, tempo lines and ottavas are stored and read
 * back. The first tests build a score, save it, load the bytes into a second score and compare
 * lists, ends and segments, or undo deletions and save again. The middle ones need no score: they
 * lay out a record body by hand, let a lone object read it, in some cases under an older version,
 * and look at its values and the reader's state. The last one assembles a small whole file to see
 * which anchors outlive a load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/SystemManager.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;
using qvtest::SaveScore;
using qvtest::TLoaded;
using qvtest::TSpannerScore;



// The six kinds over three measures.
struct TSixKinds {
    // Holds the document that slur and tie point into, so neither pointer may be used after this
    // struct is gone.
    TSpannerScore score;
    CSlurChunkData* slur = nullptr;
    CTieChunkData* tie = nullptr;

    // The order of creation becomes the order of the staff's list and of the file: slur, hairpin,
    // crescendo, accelerando, ottava, tie. The round-trip test fetches spanners by index and the
    // deletion test deletes by index, so a spanner inserted here shifts the numbers there.
    TSixKinds() {
        CUndoTransaction* t = &score.direct;
        CMeasure* m0 = score.Measure(0);
        CMeasure* m1 = score.Measure(1);
        CMeasure* m2 = score.Measure(2);
        // A span from 0x0800 in one measure to 0x7000 in another takes in the events of both end
        // measures: this slur gathers six members, two in each of three measures.
        slur = CSlurChunkData::CreateSlur(t, m0, 0x0800, m2, 0x7000);
        slur->SetVoice(1);
        CHairpinChunkData::CreateHairpin(t, m0, 0x0800, m1, 0x7000, 1);
        CCrescendoChunkData::CreateCrescendo(t, m1, 0x0800, m2, 0x7000, 2);
        CAccelerandoChunkData::CreateAccelerando(t, m0, 0x0800, m2, 0x7000, 9)->SetUncommonName("poco rit.");
        CAll8ChunkData::CreateOttava(t, m1, 0x0800, m2, 0x7000, 5);
        // The tie hangs on notes instead of positions. It runs from the second event of measure 0
        // to the first of measure 1, so it crosses the barline and gets two segments.
        tie = score.Note(0, 1, 0)->TieTo(t, score.Note(1, 0, 0), false, 1);
        // Built once the six spanners exist, since the segment test counts the slur's segments
        // straight after construction.
        score.Staff()->RebuildLongChunks();
    }
};

TEST(SpannerRecord, SixKindsOverThreeMeasuresLoadRebuildAndSaveTheSameBytes) {
    TSixKinds source;
    ASSERT_NE(source.slur, nullptr);
    ASSERT_NE(source.tie, nullptr);
    const Bytes first = SaveScore(*source.score.score.doc.GetScore());

    TLoaded target(first);
    ASSERT_TRUE(target.loaded) << target.error;
    CStaff* staff = target.Staff();

    // Each spanner once in the staff's list, in the order of the file.
    std::vector<uint32_t> tags;
    // Matching tags alone would not show that the entries are separate objects, so the pointers
    // are gathered as well.
    std::set<const CLongChunkData*> distinct;
    for (const auto& data : staff->GetLongChunks()) {
        tags.push_back(data->GetTag());
        distinct.insert(data.get());
        EXPECT_EQ(data->GetStaff(), staff);
    }
    EXPECT_EQ(tags, (std::vector<uint32_t>{enf::Tag("slu-"), enf::Tag("dyn-"), enf::Tag("cre-"), enf::Tag("acc-"),
                                           enf::Tag("al8-"), enf::Tag("tie-")}));
    EXPECT_EQ(distinct.size(), 6u);

    // Both ends resolve and name the spanner back, in the measures they were saved in.
    const int startColumn[] = {0, 0, 1, 0, 1};
    const int endColumn[] = {2, 1, 2, 2, 2};
    // Stops before index 5: the tie is the sixth entry and is checked through its notes below, not
    // through anchors.
    for (size_t i = 0; i < 5; ++i) {
        const CLongChunkData* data = staff->GetLongChunks()[i].get();
        ASSERT_NE(data->GetStartAnchor(), nullptr) << i;
        ASSERT_NE(data->GetEndAnchor(), nullptr) << i;
        EXPECT_EQ(data->GetStartAnchor()->GetData(), data) << i;
        EXPECT_EQ(data->GetEndAnchor()->GetData(), data) << i;
        EXPECT_EQ(data->GetStartAnchor()->GetMeasure(), target.Measure(startColumn[i])) << i;
        EXPECT_EQ(data->GetEndAnchor()->GetMeasure(), target.Measure(endColumn[i])) << i;
        EXPECT_EQ(data->GetStartAnchor()->GetPosition(), 0x0800) << i;
        EXPECT_EQ(data->GetEndAnchor()->GetPosition(), 0x7000) << i;
    }
    auto* tie = static_cast<CTieChunkData*>(staff->GetLongChunks()[5].get());
    EXPECT_EQ(tie->GetStartNote(), target.Note(0, 1, 0));
    EXPECT_EQ(tie->GetEndNote(), target.Note(1, 0, 0));
    // Slot 1 of a note is the tie that leaves it and slot 0 the one that arrives, so the same tie
    // appears in a different slot at either end.
    EXPECT_EQ(target.Note(0, 1, 0)->GetTie(1), tie);
    EXPECT_EQ(target.Note(1, 0, 0)->GetTie(0), tie);
    EXPECT_EQ(tie->GetSegments().size(), 2u);

    // The loaded spanners have their segments; the slur of voice 1 one per measure and the six
    // voice-1 stems as members.
    auto* slur = static_cast<CSlurChunkData*>(staff->GetLongChunks()[0].get());
    ASSERT_EQ(slur->GetSegments().size(), 3u);
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(slur->GetSegments()[column]->GetMeasure(), target.Measure(column));
    }
    ASSERT_EQ(slur->GetMembers().Count(), 6);
    for (CStemChunk* stem : slur->GetMembers().Get()) {
        // The stem must be the one in slot 1 of its own event, which rules out stems of voice 0
        // among the members.
        EXPECT_EQ(stem->GetVerticalEvent()->GetVoiceSlot(1), stem);
        EXPECT_EQ(stem->GetSlur(0), slur);
    }
    EXPECT_EQ(static_cast<CAccelerandoChunkData*>(staff->GetLongChunks()[3].get())->GetUncommonName(), "poco rit.");
    // The ottava alta shifts the stems under it by an octave.
    EXPECT_EQ(target.Stem(1, 0, 0)->GetOctaveShift(), 1);
    EXPECT_EQ(target.Stem(0, 0, 0)->GetOctaveShift(), 0);

    // The load gave every object a new id; saved again, the loaded score gives the same bytes as
    // the score loaded from it.
    const Bytes second = SaveScore(*target.doc.GetScore());
    // Compared by size only, because ids differ from those in the first file but take the same
    // number of bytes. The byte comparison follows one load later, between two files that both
    // came from loaded scores.
    EXPECT_EQ(second.size(), first.size());
    TLoaded again(second);
    ASSERT_TRUE(again.loaded) << again.error;
    EXPECT_EQ(SaveScore(*again.doc.GetScore()), second);
}

// Undoing the deletion of spanners puts each back at its place in the staff's list and each anchor
// at its place among its measure's chunks, so that the score saves the same bytes as before.
TEST(SpannerRecord, UndoingDeletionsRestoresTheStaffsSpannerOrder) {
    struct TCase {
        const char* name;
        // The indices in the list to delete, one after another in one step; empty deletes them all.
        std::vector<size_t> indices;
    };
    // With six spanners, index 2 is the crescendo. In the last case deleting index 0 leaves five
    // entries, so index 4 is then the former sixth, the tie.
    const TCase cases[] = {{"all", {}}, {"middle", {2}}, {"first-then-last", {0, 4}}};
    // The temporary score lasts until the end of this statement, while the bytes stay, so that
    // each case starts from a fresh load of the same file.
    const Bytes file = SaveScore(*TSixKinds().score.score.doc.GetScore());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLoaded loaded(file);
        ASSERT_TRUE(loaded.loaded) << loaded.error;
        CStaff* staff = loaded.Staff();
        // Reads the list anew at each call. Ids are compared instead of pointers, so the check
        // does not depend on undo bringing back the same objects.
        const auto order = [staff] {
            std::vector<uint32_t> ids;
            for (const auto& data : staff->GetLongChunks()) ids.push_back(data->GetId());
            return ids;
        };
        const std::vector<uint32_t> before = order();
        ASSERT_EQ(before.size(), 6u);
        // Taken from the loaded score and not from the file above, whose ids are not the ones this
        // score now has.
        const Bytes saved = SaveScore(*loaded.doc.GetScore());

        CUndoTransaction& t = loaded.doc.GetTransaction();
        // Everything up to Commit is one undo step, so a single Undo has to bring back two
        // spanners or all six.
        t.Begin(44000);
        if (c.indices.empty()) staff->DeleteAllLongChunks(&t);
        // Does nothing for the empty case. The list is fetched again for each index, so an index
        // counts in the list as the previous deletion left it.
        for (size_t index : c.indices) staff->GetLongChunks()[index]->Delete(&t, 0);
        t.Commit();
        ASSERT_EQ(staff->GetLongChunks().size(), c.indices.empty() ? 0u : before.size() - c.indices.size());

        ASSERT_TRUE(loaded.doc.GetHistory().Undo());
        staff->RebuildLongChunks();
        EXPECT_EQ(order(), before);
        EXPECT_TRUE(SaveScore(*loaded.doc.GetScore()) == saved);
        // Redo deletes the spanners again and the second undo must restore the same order, this
        // time without a rebuild before the comparison.
        ASSERT_TRUE(loaded.doc.GetHistory().Redo());
        ASSERT_TRUE(loaded.doc.GetHistory().Undo());
        EXPECT_EQ(order(), before);
    }
}

TEST(SpannerRecord, SegmentsAreNotWritten) {
    TSixKinds source;
    // Makes sure that there are segments to leave out; otherwise the searches below would find
    // nothing for the wrong reason.
    ASSERT_EQ(source.slur->GetSegments().size(), 3u);
    const Bytes saved = SaveScore(*source.score.score.doc.GetScore());
    for (const char* tag : {"slu~", "tie~", "dyn~", "cre~", "acc~", "al8~"}) {
        // The search compares the four tag characters and leaves out the literal's terminating
        // zero.
        const auto found = std::search(saved.begin(), saved.end(), tag, tag + 4);
        EXPECT_EQ(found, saved.end()) << tag;
    }
    // The measures list their anchors but not the segments standing in them.
    CEnfWriter writer;
    source.score.Measure(0)->Write(writer, false);
    const Bytes measure = writer.GetBuffer();
    const uint32_t segment = source.slur->GetSegments()[0]->GetId();
    // The id as four bytes, highest first: 0x0000012C gives 00 00 01 2C. The search means
    // something only while this matches the order in which the writer stores an id.
    const uint8_t id[] = {uint8_t(segment >> 24), uint8_t(segment >> 16), uint8_t(segment >> 8), uint8_t(segment)};
    EXPECT_EQ(std::search(measure.begin(), measure.end(), id, id + 4), measure.end());
}

// Record bodies written by hand ------------------------------------------------------------------

// Staff 1, anchors 2 and 3, hidden byte.
TBytes SpannerCommon(uint8_t hidden = 0) {
    TBytes b;
    b.U32(1).U32(2).U32(3).U8(hidden);
    return b;
}

TEST(SpannerRecord, CrescendoWordsAndTempoLinesReadTheirTextFromVersion577) {
    TBytes dynamics = SpannerCommon();
    // Voice, kind, height, start and end velocity. Both versions tested are later than 524, so the
    // voice byte is present in both bodies.
    dynamics.U8(0xFF).U32(2).U32(0x08801000).U8(90).U8(40);
    TBytes withText = dynamics;
    withText.OldString("dim.");
    // The two tuples must have one type to share a braced list: TBytes is converted to Bytes, and
    // the string literals decay to const char pointers.
    for (const auto& [version, body, text] : {std::tuple{uint16_t(576), Bytes(dynamics), ""},
                                             std::tuple{uint16_t(577), Bytes(withText), "dim."}}) {
        // The second constructor argument is 1 while the body says 2, so the kind checked below
        // must come from the record. The tempo line does the same with 3 and 9.
        CCrescendoChunkData word(5, 1);
        auto reader = qvtest::ReaderOver(body, version);
        word.Read(*reader);
        EXPECT_FALSE(reader->HasFailed()) << version;
        EXPECT_TRUE(reader->AtEnd()) << version;
        EXPECT_EQ(word.GetUncommonName(), text) << version;
        EXPECT_EQ(word.GetKind(), 2);
        EXPECT_EQ(word.GetStartVelocity(), 90);
        EXPECT_EQ(word.GetEndVelocity(), 40);
    }
    TBytes tempo = SpannerCommon();
    // A tempo line has no voice byte, puts its height before the kind and stores the kind in two
    // bytes instead of four.
    tempo.U32(0x08801000).U16(9).U16(100).U16(50);
    TBytes tempoText = tempo;
    tempoText.OldString("rall.");
    for (const auto& [version, body, text] : {std::tuple{uint16_t(576), Bytes(tempo), ""},
                                             std::tuple{uint16_t(577), Bytes(tempoText), "rall."}}) {
        CAccelerandoChunkData line(5, 3);
        auto reader = qvtest::ReaderOver(body, version);
        line.Read(*reader);
        EXPECT_TRUE(reader->AtEnd()) << version;
        EXPECT_EQ(line.GetUncommonName(), text) << version;
        EXPECT_EQ(line.GetKind(), 9);
        EXPECT_EQ(line.GetEndValue(), 50);
    }
}

TEST(SpannerRecord, HairpinsReadTheirVoiceFromVersion524) {
    TBytes old = SpannerCommon();
    old.U32(1).U32(0x08801300).U8(50).U8(105).U32(300);
    TBytes current = SpannerCommon();
    // The voice byte stands before the kind. Were it read under the wrong version, the later
    // fields would shift by a byte, which the opening of 300 and the check for the end of the body
    // would show.
    current.U8(2).U32(1).U32(0x08801300).U8(50).U8(105).U32(300);
    for (const auto& [version, body, voice] :
         {std::tuple{uint16_t(523), Bytes(old), -1}, std::tuple{uint16_t(524), Bytes(current), 2}}) {
        CHairpinChunkData hairpin(5, 1);
        auto reader = qvtest::ReaderOver(body, version);
        hairpin.Read(*reader);
        EXPECT_TRUE(reader->AtEnd()) << version;
        EXPECT_EQ(hairpin.GetVoice(), voice) << version;
        EXPECT_EQ(hairpin.GetOpening(), 300) << version;
    }
}

// Four pairs of 32-bit numbers, 32 bytes in all. The two heights are the second number of the
// first and of the last pair; the pairs between are fixed.
TBytes ArcPoints(int32_t startHeight, int32_t endHeight) {
    TBytes b;
    b.U32(0).U32(uint32_t(startHeight)).U32(600).U32(375).U32(600).U32(375).U32(4000).U32(uint32_t(endHeight));
    return b;
}

TEST(SpannerRecord, SlurHeightsWithoutASelectorTakeTheOwnStaff) {
    TBytes body = SpannerCommon();
    // The top byte of the first height is 0 and is read as 0x08, while 0x21 in the second is kept.
    // In 0x99 the high bit means that the extension is off and the low seven bits are the
    // percentage, 0x19. The last byte, 7, is read as 1.
    body.Append(ArcPoints(0x00800A00, 0x21800A00)).U8(1).U8(0x99).U8(7);
    CSlurChunkData slur(5);
    auto reader = qvtest::ReaderOver(body);
    slur.Read(*reader);
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(slur.GetEndHeight(true), 0x08800A00);
    EXPECT_EQ(slur.GetEndHeight(false), 0x21800A00);
    EXPECT_EQ(slur.GetVoice(), 1);
    EXPECT_EQ(slur.GetExtendPercent(), 0x19);
    EXPECT_TRUE(slur.IsExtendOff());
    EXPECT_EQ(slur.GetSpareByte(), 1);
}

TEST(SpannerRecord, ATieReadsAnyNonZeroBelowByteAsOne) {
    TBytes body;
    // No anchors here: both ids are 0, and the notes 20 and 21 follow the arc. The ids can be
    // compared as they stand because nothing resolves them to objects.
    body.U32(1).U32(0).U32(0).U8(0).Append(ArcPoints(0x08800400, 0x08800400)).U32(20).U32(21).U8(2);
    CTieChunkData tie(5);
    auto reader = qvtest::ReaderOver(body);
    tie.Read(*reader);
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(tie.GetOptionalParam(CTieChunkData::kPropertyBelow), 1);
    EXPECT_EQ(tie.GetRefList(CTieChunkData::kNoteRefList), (TRefIds{20, 21}));
}

TEST(SpannerRecord, ImpossibleValuesAreReportedWithTheSpanner) {
    struct TCase {
        const char* tag;
        Bytes body;
        const char* reason;
    };
    TBytes badVoice = SpannerCommon();
    badVoice.Append(ArcPoints(0x08800A00, 0x08800A00)).U8(7).U8(25).U8(0);
    TBytes badKind = SpannerCommon();
    badKind.U8(0xFF).U32(7).U32(0x08801000).U8(50).U8(105).U32(512);
    TBytes badTempo = SpannerCommon();
    badTempo.U32(0x08801000).U16(12).U16(100).U16(50).U8(1).U16(0);
    TBytes badOttava = SpannerCommon();
    badOttava.U16(5).U8(9).U32(0x08801000);
    // An impossible value here fails the whole read. Voice 9 is fatal for an ottava, whereas a
    // hairpin with the same voice is repaired, as the next test shows.
    const TCase cases[] = {
        {"slu-", badVoice, "impossible voice 7"},
        {"dyn-", badKind, "impossible kind 7"},
        {"acc-", badTempo, "impossible kind 12"},
        {"al8-", badOttava, "impossible voice 9"},
    };
    for (const TCase& c : cases) {
        // Tag takes an array of five characters, so each tag in the table must be a literal of
        // four characters plus its terminator. The id 5 is the one that the failure text must
        // name.
        std::unique_ptr<CScoreObject> object = CObjectFactory::Create(enf::Tag(*reinterpret_cast<const char(*)[5]>(c.tag)), 5);
        ASSERT_NE(object, nullptr) << c.tag;
        auto reader = qvtest::ReaderOver(c.body);
        object->Read(*reader);
        EXPECT_TRUE(reader->HasFailed()) << c.tag;
        EXPECT_NE(reader->GetFailureReason().find("spanner 5"), std::string::npos) << reader->GetFailureReason();
        EXPECT_NE(reader->GetFailureReason().find(c.reason), std::string::npos) << reader->GetFailureReason();
    }
}

TEST(SpannerRecord, ADynamicsVoiceOutOfRangeIsRepairedNotFatal) {
    TBytes body = SpannerCommon();
    body.U8(9).U32(1).U32(0x08801000).U8(50).U8(105).U32(512);
    CHairpinChunkData hairpin(5, 1);
    auto reader = qvtest::ReaderOver(body);
    hairpin.Read(*reader);
    EXPECT_FALSE(reader->HasFailed()) << reader->GetFailureReason();
    EXPECT_EQ(hairpin.GetVoice(), -1);
    // An assertion rather than an expectation, since the next line reads the first repair and
    // needs it to exist.
    ASSERT_EQ(reader->GetRepairCount(), 1);
    EXPECT_NE(reader->GetRepairs()[0].find("impossible voice 9"), std::string::npos) << reader->GetRepairs()[0];
}

TEST(SpannerRecord, ADynamicsVelocityAbove127IsRepairedNotFatal) {
    // Velocities are cut to 127 and a good one beside a bad one is kept. 128 is the first value
    // over the limit, and with both ends at 128 there is still a single repair.
    struct TCase {
        int start, end, keptStart, keptEnd;
    } cases[] = {{200, 105, 127, 105}, {50, 255, 50, 127}, {128, 128, 127, 127}};
    for (const TCase& c : cases) {
        TBytes body = SpannerCommon();
        body.U8(0xFF).U32(1).U32(0x08801000).U8(uint8_t(c.start)).U8(uint8_t(c.end)).U32(512);
        CHairpinChunkData hairpin(5, 1);
        auto reader = qvtest::ReaderOver(body);
        hairpin.Read(*reader);
        EXPECT_FALSE(reader->HasFailed()) << reader->GetFailureReason();
        EXPECT_EQ(hairpin.GetStartVelocity(), c.keptStart) << c.start;
        EXPECT_EQ(hairpin.GetEndVelocity(), c.keptEnd) << c.end;
        // The voice 0xFF in the body counts as valid, so the one repair belongs to the velocities.
        ASSERT_EQ(reader->GetRepairCount(), 1);
        EXPECT_NE(reader->GetRepairs()[0].find("spanner 5 (dynamics) has a velocity above 127"), std::string::npos)
            << reader->GetRepairs()[0];
    }
}

// One part (500) of one staff (501) and one column (502) whose measure (503) holds the anchors 610
// and 611 of slur 600; the staff lists the spanners given.
Bytes SlurFile(std::initializer_list<uint32_t> staffSpanners) {
    const uint16_t version = enf::kVersionCurrent;
    TBytes part;
    qvtest::VersionString(part, version, "P").U8(0).U8(0).U32(0).U32(0);
    part.U16(1).U16(0).U16(0);
    for (int i = 0; i < 4; ++i) {
        part.U32(77724).U32(100584).U32(4572).U32(4572).U32(4572).U32(4572).U8(4).U8(2);
        qvtest::VersionString(part, version, "").U8(5).U32(0).U32(0).U32(0).U32(0);
    }
    part.U32(0).Ids({501}).Ids({502}).U16(0);
    Bytes staff = qvtest::StaffBody(version, 500, {503});
    // Drops the last two bytes of the ready-made body so that the list of spanners appended in the
    // staff's record takes their place.
    staff.resize(staff.size() - 2);
    TBytes slur;
    slur.U32(501).U32(610).U32(611).U8(0).Append(ArcPoints(0x08800A00, 0x08800A00)).U8(0xFF).U8(25).U8(0);
    TBytes file;
    file.Tag("ENF ").U16(version);
    file.Record("scor", 0, qvtest::ScoreRecordBody({500}, version));
    file.Record("part", 500, part);
    file.Record("staf", 501, TBytes().Append(staff).Ids(staffSpanners));
    file.Record("brln", 504, TBytes().U32(1).U32(0).U32(502).U32(500).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0));
    file.Record("syst", 502,
                TBytes().U32(500).U32(504).U32(505).U32(0).U32(0).Ids({503}).U32(10668).U16(0).U32(0).U32(0).U32(0)
                    .U32(0).U8(1));
    // The measure lists both anchors whatever the staff lists, so the two files of the test differ
    // in the staff's list alone.
    file.Record("meas", 503, TBytes().Append(qvtest::DefaultMeasureFields(502, 501)).Ids({610, 611}));
    file.Record("brln", 505, TBytes().U32(1).U32(502).U32(0).U32(500).Ids({}).U32(0).U8(0).U8(2).U8(0).U8(0));
    // An anchor gives its measure, position and slur. Records here refer to ids that come later in
    // the file, the slur being last, so links can be resolved only when the records have been
    // read.
    file.Record("slu[", 610, TBytes().U32(503).U32(0x1000).U32(600));
    file.Record("slu]", 611, TBytes().U32(503).U32(0x6000).U32(600));
    file.Record("slu-", 600, slur);
    return file;
}

TEST(SpannerRecord, AnchorsOfASpannerNoStaffTookGoWithTheLoad) {
    // Listed by the staff, the slur keeps both anchors in the file's measure.
    TLoaded listed(SlurFile({600}));
    ASSERT_TRUE(listed.loaded) << listed.error;
    EXPECT_EQ(listed.Staff()->GetLongChunks().size(), 1u);
    std::vector<uint32_t> tags;
    for (const CMeasureChunk* chunk : listed.Measure(0)->GetChunks()) {
        // The measure's list also holds the slur's segment, which is skipped to leave the anchors.
        if (!chunk->IsLongChunk()) tags.push_back(chunk->GetTag());
    }
    EXPECT_EQ(tags, (std::vector<uint32_t>{enf::Tag("slu["), enf::Tag("slu]")}));

    // The slur's record is still in this file and its anchors still name it, but with no staff
    // listing it the load must remove the anchors from the measure.
    TLoaded first(SlurFile({}));
    ASSERT_TRUE(first.loaded) << first.error;
    EXPECT_TRUE(first.Staff()->GetLongChunks().empty());
    EXPECT_TRUE(first.Measure(0)->GetChunks().empty());
    // No anchor is written without its spanner, so a second load has nothing to drop.
    const Bytes saved = SaveScore(*first.doc.GetScore());
    for (const char* tag : {"slu[", "slu]"}) EXPECT_EQ(std::search(saved.begin(), saved.end(), tag, tag + 4), saved.end());
    TLoaded second(saved);
    ASSERT_TRUE(second.loaded) << second.error;
    EXPECT_TRUE(second.Measure(0)->GetChunks().empty());
}

}  // namespace
