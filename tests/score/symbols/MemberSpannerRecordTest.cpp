/*
 * Loads beams, tuplets and two-note tremolos from saved bytes and checks how they are joined to
 * their stems, for sound and for contradictory input. Beams and tremolos are stored from both
 * sides as ids, the spanner naming its stems and the stem naming its spanners, and a link arises
 * only where the two agree. The first test builds a score, saves it, reorders a beam's members in
 * the bytes and loads the result. The others assemble records with the body helpers, read them
 * through TStreamLoad and look the objects up by id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Score.h"
#include "score/containers/SystemManager.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "tests/score/SpannerTestSupport.h"
#include "fixtures/support/ByteFixture.h"
#include "tests/score/symbols/StreamLoad.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;
using qvtest::SaveScore;
using qvtest::TLoaded;
using qvtest::TSpannerScore;

// Reverses the member ids of the first beam record of a saved score.
void ReverseBeamMembers(Bytes& bytes) {
    const char tag[] = "bea-";
    // The end of the pattern is tag + 4, which leaves the string's terminator out of the search.
    const auto found = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    ASSERT_NE(found, bytes.end());
    // Skips the 10-byte record header and the 13 body bytes before the member list, three 32-bit
    // numbers and one byte as in BeamBody. A two-byte big-endian count stands there, followed by
    // four bytes per id.
    const size_t count = (size_t(found - bytes.begin()) + 10 + 13);
    const size_t n = (size_t(bytes[count]) << 8) | bytes[count + 1];
    // Reversing fewer than two ids would change nothing, and the test would then prove nothing
    // about order.
    ASSERT_GE(n, 2u);
    // The ids are copied out first because writing them back in place would overwrite some that
    // are still to be read.
    std::vector<std::array<uint8_t, 4>> ids(n);
    for (size_t i = 0; i < n; ++i) std::copy_n(bytes.begin() + long(count + 2 + 4 * i), 4, ids[i].begin());
    for (size_t i = 0; i < n; ++i) std::copy_n(ids[n - 1 - i].begin(), 4, bytes.begin() + long(count + 2 + 4 * i));
}

TEST(MemberSpannerRecord, BeamTripletAndTremoloLoadLinkedAndSaveTheSameBytes) {
    TSpannerScore source;
    CUndoTransaction* t = &source.direct;
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(t, source.Staff());
    // The members come from measures 0 and 1, so the beam crosses a barline; after loading it is
    // expected to have two segments.
    for (CStemChunk* stem : {source.Stem(0, 1, 0), source.Stem(1, 0, 0), source.Stem(1, 1, 0)}) {
        beam->AssociateChunk(t, stem);
    }
    beam->SetStartHeight(0x8801100);
    beam->SetEndHeight(0x8801300);
    CTupletChunkData* triplet =
        CTupletChunkData::CreateTuplet(t, source.Measure(2), 0x0800, source.Measure(2), 0x7000);
    // Voice 1 keeps the triplet's stems apart from the tremolo's, which are in voice 0 of the same
    // measure.
    triplet->SetVoice(1);
    triplet->SetBracketHeight(0, 0x8801600);
    CLongTremoloChunkData* tremolo =
        CLongTremoloChunkData::CreateTwoNoteTremolo(t, source.Stem(2, 0, 0), source.Stem(2, 1, 0));
    ASSERT_NE(tremolo, nullptr);
    tremolo->SetOptionalParam(CLongTremoloChunkData::kPropertyStrokes, 2);
    source.Staff()->RebuildLongChunks();
    Bytes first = SaveScore(*source.score.doc.GetScore());
    ReverseBeamMembers(first);

    TLoaded target(first);
    ASSERT_TRUE(target.loaded) << target.error;
    auto* loadedBeam = target.Find<CBeamChunkData>(CBeamChunkData::kTag);
    ASSERT_NE(loadedBeam, nullptr);
    // Stored last to first, the members are back in score order, each naming the beam.
    const std::vector<CDurationChunk*> members = {target.Stem(0, 1, 0), target.Stem(1, 0, 0), target.Stem(1, 1, 0)};
    EXPECT_EQ(loadedBeam->GetStems(), members);
    for (CDurationChunk* member : members) EXPECT_EQ(member->GetBeam(), loadedBeam);
    EXPECT_EQ(loadedBeam->GetSegments().size(), 2u);
    EXPECT_EQ(loadedBeam->GetStartHeight(), 0x8801100);
    EXPECT_EQ(loadedBeam->GetEndHeight(), 0x8801300);

    auto* loadedTriplet = target.Find<CTupletChunkData>(CTupletChunkData::kTag);
    ASSERT_NE(loadedTriplet, nullptr);
    ASSERT_NE(loadedTriplet->GetStartAnchor(), nullptr);
    ASSERT_NE(loadedTriplet->GetEndAnchor(), nullptr);
    EXPECT_EQ(loadedTriplet->GetStartAnchor()->GetData(), loadedTriplet);
    EXPECT_EQ(loadedTriplet->GetEndAnchor()->GetMeasure(), target.Measure(2));
    EXPECT_EQ(loadedTriplet->GetVoice(), 1);
    EXPECT_EQ(loadedTriplet->GetBracketHeight(0), 0x8801600);
    EXPECT_EQ(loadedTriplet->GetMembers(),
              (std::vector<CDurationChunk*>{target.Stem(2, 0, 1), target.Stem(2, 1, 1)}));
    // 0x7000 is two thirds of 0xA800, the length of a quarter, so the loaded triplet again
    // shortens its members.
    EXPECT_EQ(target.Stem(2, 0, 1)->GetDuration(true), 0x7000);

    auto* loadedTremolo = target.Find<CLongTremoloChunkData>(CLongTremoloChunkData::kTag);
    ASSERT_NE(loadedTremolo, nullptr);
    EXPECT_EQ(loadedTremolo->GetFirstStem(), target.Stem(2, 0, 0));
    EXPECT_EQ(loadedTremolo->GetSecondStem(), target.Stem(2, 1, 0));
    EXPECT_EQ(target.Stem(2, 1, 0)->GetTremolo(), loadedTremolo);
    EXPECT_EQ(loadedTremolo->GetStrokes(), 2);
    // 0x5400 is half of 0xA800: the two stems of the tremolo share the time of one.
    EXPECT_EQ(target.Stem(2, 0, 0)->GetDuration(true), 0x5400);

    // The first bytes were altered by hand and cannot serve for comparison. Instead the loaded
    // score is saved, loaded and saved once more, and the last two results must match byte for
    // byte.
    const Bytes second = SaveScore(*target.doc.GetScore());
    TLoaded again(second);
    ASSERT_TRUE(again.loaded) << again.error;
    EXPECT_EQ(SaveScore(*again.doc.GetScore()), second);
}

// Bad input, record by record ----------------------------------------------------------------------

using qvtest::TStreamLoad;

// A stem body (no event, voice 0, an eighth) naming its beam and tremolo.
Bytes StemBody(std::initializer_list<uint32_t> spanners) {
    TBytes b;
    b.U32(0).U8(0).U8(0xFF).U16(5).U8(0).U8(1).U8(0).U8(50).U8(0).U16(0xFFFF);
    for (int i = 0; i < 10; ++i) b.U8(0);
    b.U8(25).U8(50).U8(30).U8(0).U8(0);
    // The second id list takes beam and tremolo ids alike, in the order given.
    return b.U32(1792).U8(1).Ids({}).Ids(spanners);
}

// The 13 bytes ahead of the ids are the ones ReverseBeamMembers skips; a change to this layout
// affects both.
Bytes BeamBody(std::initializer_list<uint32_t> members) {
    return TBytes().U32(0).U32(0).U32(0).U8(0).Ids(members).U32(0x8801000).U32(0x8801000);
}

// The two stems have fixed places, so unlike a beam's member list there is no count before them.
Bytes TremoloBody(uint32_t first, uint32_t second) {
    return TBytes().U32(0).U32(0).U32(0).U8(0).U32(first).U32(second).U8(1);
}

TEST(MemberSpannerLink, MembersThatNameNothingAnotherTagOrAnotherBeamAreDropped) {
    TBytes stream;
    stream.Record("stem", 11, StemBody({100}));
    stream.Record("stem", 12, StemBody({100}));
    stream.Record("stem", 13, StemBody({}));       // does not name the beam back
    stream.Record("stem", 14, StemBody({101, 100}));  // names two beams
    stream.Record("slu[", 15, TBytes().U32(0).U32(0x1000).U32(0));
    // 999 names nothing, 15 a slur anchor, 11 is listed twice, 13 does not agree.
    stream.Record("bea-", 100, BeamBody({11, 999, 15, 12, 11, 13, 14}));
    stream.Record("bea-", 101, BeamBody({14}));
    TStreamLoad load(stream);
    // Ids that lead nowhere do not fail the load; they are dropped while linking.
    ASSERT_TRUE(load.Read());
    auto* beam = load.Get<CBeamChunkData>(100);
    auto* other = load.Get<CBeamChunkData>(101);
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(other, nullptr);
    auto* s11 = load.Get<CStemChunk>(11);
    auto* s12 = load.Get<CStemChunk>(12);
    auto* s14 = load.Get<CStemChunk>(14);
    // A stem listed by two beams stays with one of them, and both sides agree.
    ASSERT_NE(s14->GetBeam(), nullptr);
    // Which beam gets stem 14 is left open, so the expectations below start from the stem's own
    // answer.
    CBeamChunkData* owner = s14->GetBeam();
    const std::vector<CDurationChunk*>& ownerStems = owner->GetStems();
    EXPECT_EQ(std::count(ownerStems.begin(), ownerStems.end(), s14), 1);
    CBeamChunkData* notOwner = owner == beam ? other : beam;
    EXPECT_EQ(std::count(notOwner->GetStems().begin(), notOwner->GetStems().end(), s14), 0);
    // Stem 11 is listed twice but may appear once only, and 14 follows at the end if this beam won
    // it.
    std::vector<CDurationChunk*> expected = {s11, s12};
    if (owner == beam) expected.push_back(s14);
    EXPECT_EQ(beam->GetStems(), expected);
    EXPECT_EQ(load.Get<CStemChunk>(13)->GetBeam(), nullptr);
}

TEST(MemberSpannerLink, ATremoloOfOneStemTwiceOrOfAStemOfAnotherTremoloIsNotLinked) {
    TBytes stream;
    // Stem 11 names both tremolos. Tremolo 200 gives it as both ends and stays empty, which leaves
    // the stem free for 201.
    stream.Record("stem", 11, StemBody({200, 201}));
    stream.Record("stem", 12, StemBody({201}));
    stream.Record("stem", 13, StemBody({}));
    stream.Record("tre-", 200, TremoloBody(11, 11));
    stream.Record("tre-", 201, TremoloBody(11, 12));
    stream.Record("tre-", 202, TremoloBody(12, 13));
    TStreamLoad load(stream);
    ASSERT_TRUE(load.Read());
    EXPECT_EQ(load.Get<CLongTremoloChunkData>(200)->GetFirstStem(), nullptr);
    EXPECT_EQ(load.Get<CLongTremoloChunkData>(200)->GetSecondStem(), nullptr);
    auto* pair = load.Get<CLongTremoloChunkData>(201);
    EXPECT_EQ(pair->GetFirstStem(), load.Get<CStemChunk>(11));
    EXPECT_EQ(pair->GetSecondStem(), load.Get<CStemChunk>(12));
    EXPECT_EQ(load.Get<CStemChunk>(11)->GetTremolo(), pair);
    // Stem 12 is the other tremolo's and stem 13 names none.
    auto* third = load.Get<CLongTremoloChunkData>(202);
    // Both ends stay null: a tremolo links its two stems together or not at all.
    EXPECT_EQ(third->GetFirstStem(), nullptr);
    EXPECT_EQ(third->GetSecondStem(), nullptr);
    EXPECT_FALSE(third->IsComplete());
}

}  // namespace
