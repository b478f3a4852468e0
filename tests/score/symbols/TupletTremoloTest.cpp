/*
 * Checks how tuplets and two-note tremolos change the played value of their stems, how they choose
 * and keep their members, and what the segments built from them draw. TRhythmScore lays out the
 * stems, the objects under test are created on them, and a rebuild yields the members and segments
 * that the checks read. Most edits go through the direct transaction; the undo tests use the
 * recording one and then find objects again by id. The record test needs no score and reads
 * hand-made bodies under three versions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "edit/UndoHistory.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/symbols/spanners/TupletChunk.h"
#include "tests/score/SpannerTestSupport.h"
#include "fixtures/support/ByteFixture.h"

namespace {

using qvtest::TSpannerScore;

// One staff of measures; each measure holds one event per code with a stem of that value in each
// of the given voices (one note at the middle line).
struct TRhythmScore {
    TSpannerScore s;

    // The outer vector gives the number of measures, the inner one the events of a measure. With
    // {{5, 5}} and voices {0, 1} there is one measure with two events, each carrying two stems.
    TRhythmScore(const std::vector<std::vector<int32_t>>& codes, std::vector<int32_t> voices = {0})
        : s(int(codes.size()), false) {
        for (size_t column = 0; column < codes.size(); ++column) {
            for (size_t i = 0; i < codes[column].size(); ++i) {
                auto* event = new CVerticalEventChunk(uint32_t(s.score.doc.GetIdCounter().Next()));
                // Events stand at 0x1000, 0x2800, 0x4000 and 0x5800. The ranges in the tests are
                // chosen against these: 0x0800 to 0x2000 holds the first event alone, 0x2000 to
                // 0x7000 the second to the fourth.
                event->SetPosition(int32_t(0x1000 + 0x1800 * i));
                // The measure takes ownership here; the plain pointer stays in use below for the
                // stems that are put on the event.
                s.Measure(int(column))->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
                for (int32_t voice : voices) {
                    auto* stem = static_cast<CStemChunk*>(
                        CStemChunk::InsertInVoice(&s.direct, event, voice, codes[column][i]));
                    CNoteChunk::InsertOnStem(&s.direct, stem, qvtest::kMiddleLine);
                }
            }
        }
    }
    CStemChunk* Stem(int column, int index, int voice = 0) const { return s.Stem(column, index, voice); }
    // Both ends lie in the same measure. The voice is set before the rebuild because it decides
    // which stems in the range become members.
    CTupletChunkData* Tuplet(int column, int32_t from, int32_t to, int32_t voice) {
        CTupletChunkData* tuplet = CTupletChunkData::CreateTuplet(&s.direct, s.Measure(column), from,
                                                                  s.Measure(column), to);
        tuplet->SetVoice(voice);
        tuplet->RebuildSegments();
        return tuplet;
    }
};

// Tuplets ----------------------------------------------------------------------------------------

TEST(Tuplet, TripletAndNestedTripletEighthsPlayTheirShare) {
    // Code 5 lasts 0x5400. A new tuplet is 3 in the time of 2, so a member plays 0x5400 * 2 / 3 =
    // 0x3800.
    TRhythmScore r({{5, 5, 5}});
    CTupletChunkData* triplet = r.Tuplet(0, 0x0800, 0x7000, 0);
    ASSERT_EQ(triplet->GetMembers().size(), 3u);
    EXPECT_EQ(r.Stem(0, 1)->GetDuration(true), 0x3800);
    CTupletChunkData* inner = r.Tuplet(0, 0x0800, 0x2000, 0);
    ASSERT_EQ(inner->GetMembers().size(), 1u);
    // Both tuplets hold the first stem and their ratios multiply: 0x3800 * 2 / 3 is 9557.33, cut
    // to 9557 or 0x2555. The second stem lies outside the inner range and keeps 0x3800.
    EXPECT_EQ(r.Stem(0, 0)->GetDuration(true), 0x2555);
    EXPECT_EQ(r.Stem(0, 1)->GetDuration(true), 0x3800);
    // A tuplet of no notes leaves the value alone.
    triplet->SetRatio(0, 2, "0");
    EXPECT_EQ(r.Stem(0, 1)->GetDuration(true), 0x5400);
    // Deleting a tuplet gives its members their value back.
    inner->Delete(&r.s.direct, 0);
    // The outer tuplet still holds the stem, even with its ratio of 0, so one entry remains.
    EXPECT_EQ(r.Stem(0, 0)->GetTuplets().size(), 1u);
}

TEST(Tuplet, TheVoiceDecidesTheMembers) {
    TRhythmScore r({{5, 5}}, {0, 1});
    CTupletChunkData* tuplet = r.Tuplet(0, 0x0800, 0x7000, 1);
    ASSERT_EQ(tuplet->GetMembers(), (std::vector<CDurationChunk*>{r.Stem(0, 0, 1), r.Stem(0, 1, 1)}));
    // The event is reached through a voice 0 stem, although the members are of voice 1. The stems
    // of both voices share the event, and it is the event that counts here.
    EXPECT_TRUE(tuplet->StartsAtEvent(r.Stem(0, 0)->GetVerticalEvent()));
    EXPECT_TRUE(tuplet->EndsAtEvent(r.Stem(0, 1)->GetVerticalEvent()));
    // Voice -1 takes the stems of both voices, two events with two stems each. The signature then
    // has two characters for each of the four members.
    tuplet->ChangeVoice(&r.s.direct, -1);
    EXPECT_EQ(tuplet->GetMembers().size(), 4u);
    EXPECT_EQ(tuplet->GetRhythmSignature(), "E0E0E0E0");
}

TEST(Tuplet, RatiosLabelsAndTools) {
    struct TCase {
        int32_t n;
        int32_t actual;
        int32_t normal;
        int32_t tool;
    };
    // SetStandardRatio picks the normal count from the number alone: 7 gives 7 in the time of 4,
    // but 8 gives 8 in the time of 12. The numbers 2 to 7 have tools of their own; 8 and 10 show
    // as custom.
    const TCase cases[] = {
        {2, 2, 3, CTupletChunkData::kToolDuplet},     {3, 3, 2, CTupletChunkData::kToolTriplet},
        {4, 4, 3, CTupletChunkData::kToolQuadruplet}, {5, 5, 4, CTupletChunkData::kToolQuintuplet},
        {6, 6, 4, CTupletChunkData::kToolSextuplet},  {7, 7, 4, CTupletChunkData::kToolSeptuplet},
        {8, 8, 12, CTupletChunkData::kToolCustom},    {10, 10, 12, CTupletChunkData::kToolCustom},
    };
    for (const TCase& c : cases) {
        CTupletChunkData tuplet(1);
        tuplet.SetStandardRatio(c.n);
        EXPECT_EQ(tuplet.GetActualCount(), c.actual) << c.n;
        EXPECT_EQ(tuplet.GetNormalCount(), c.normal) << c.n;
        EXPECT_EQ(tuplet.GetText(), std::to_string(c.n));
        EXPECT_EQ(tuplet.GetCheckedTool(), c.tool) << c.n;
    }
    CTupletChunkData unchanged(1);
    // 11 has no standard ratio, so the call leaves the 3 with which the tuplet was constructed.
    unchanged.SetStandardRatio(11);
    EXPECT_EQ(unchanged.GetActualCount(), 3);
    // The normal count comes first here, the reverse of SetRatio. It is left out of the text when
    // it is the usual one: 5 against 4 is \"5\", while 5 against 3 has to be written \"5:3\".
    EXPECT_EQ(CTupletChunkData::FormatRatioText(4, 5), "5");
    EXPECT_EQ(CTupletChunkData::FormatRatioText(3, 5), "5:3");
    EXPECT_EQ(CTupletChunkData::FormatRatioText(2, 3), "3");
}

TEST(Tuplet, PlaceBracketUnderABottomLineNoteGoesNineStepsBelowTheStaff) {
    TRhythmScore r({{5, 5}});
    for (int i = 0; i < 2; ++i) {
        CStemChunk* stem = r.Stem(0, i);
        stem->GetFirstNote()->SetPitch(0x88000, true);
        stem->RearrangeNotes();
    }
    CTupletChunkData* tuplet = r.Tuplet(0, 0x0800, 0x7000, 0);
    // The height set beforehand chooses the side: from 0x8800000 the bracket is placed below, from
    // 0x8801000 further down it is placed above.
    tuplet->SetBracketHeight(0, 0x8800000);
    tuplet->SetBracketHeight(1, 0x8800000);
    tuplet->PlaceBracket(nullptr);
    // A step is 0x100 and the bottom line is at 0x8800000, so nine steps below is 0x8800000 -
    // 0x900 = 0x87FF700.
    EXPECT_EQ(tuplet->GetBracketHeight(0), 0x87FF700);
    EXPECT_EQ(tuplet->GetBracketHeight(1), 0x87FF700);
    // Above: three steps over the highest stem end, at least six steps over the top line.
    tuplet->SetBracketHeight(0, 0x8801000);
    tuplet->SetBracketHeight(1, 0x8801000);
    tuplet->PlaceBracket(nullptr);
    // The top line is eight steps above the bottom one; with the minimum of six more that makes 14
    // steps, or 0xE00.
    EXPECT_EQ(tuplet->GetBracketHeight(0), 0x8800E00);
}

TEST(Tuplet, FitToBeamsWidensATupletToTheWholeBeam) {
    TRhythmScore r({{5, 5, 5, 5}});
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&r.s.direct, r.s.Staff());
    // The beam holds four stems, but the tuplet below starts at 0x2000, after the first of them at
    // 0x1000. Fitting has to take in that stem as well.
    for (int i = 0; i < 4; ++i) beam->AssociateChunk(&r.s.direct, r.Stem(0, i));
    // The second to the fourth stem.
    CTupletChunkData* tuplet = r.Tuplet(0, 0x2000, 0x7000, 0);
    ASSERT_EQ(tuplet->GetMembers().size(), 3u);
    EXPECT_FALSE(tuplet->CoversWholeBeam(false, nullptr));
    tuplet->FitToBeams();
    EXPECT_EQ(tuplet->GetMembers().size(), 4u);
    CBeamChunkData* covered = nullptr;
    EXPECT_TRUE(tuplet->CoversWholeBeam(true, &covered));
    EXPECT_EQ(covered, beam);
}

TEST(Tuplet, AnchorsFollowTheChunksWhereTheTupletEnds) {
    TRhythmScore r({{5, 5, 5}});
    CTupletChunkData* tuplet = r.Tuplet(0, 0x0800, 0x6000, 0);
    CStemChunk* last = r.Stem(0, 2);
    ASSERT_EQ(tuplet->GetLastMemberChunk(), last);
    // The last argument is true, so the end anchor stays at 0x6000 although the chunk's new
    // position is 0x5800.
    last->MoveSpannerEnds(nullptr, 0x5800, false, true);
    EXPECT_EQ(tuplet->GetEndAnchor()->GetPosition(), 0x6000);
    // A tuplet's end anchor follows whenever the position is not kept.
    last->MoveSpannerEnds(nullptr, 0x5800, false, false);
    EXPECT_EQ(tuplet->GetEndAnchor()->GetPosition(), 0x5800);
    // The start anchor follows even though the last argument is true, unlike the end anchor in the
    // first call above.
    r.Stem(0, 0)->MoveSpannerStarts(nullptr, 0x0400, false, true);
    EXPECT_EQ(tuplet->GetStartAnchor()->GetPosition(), 0x0400);
}

TEST(Tuplet, UndoingADeletionRestoresAnchorsAndValues) {
    TRhythmScore r({{5, 5, 5}});
    CTupletChunkData* tuplet = r.Tuplet(0, 0x0800, 0x7000, 0);
    // The values differ from those of a new tuplet and the two heights differ from each other, so
    // defaults or swapped ends would show after the undo.
    tuplet->SetRatio(5, 4, "5");
    tuplet->SetBracketHeight(0, 0x8801300);
    tuplet->SetBracketHeight(1, 0x8801400);
    const uint32_t id = tuplet->GetId();
    const uint32_t startId = tuplet->GetStartAnchor()->GetId();
    // Without a Begin of its own the deletion still becomes a named step in the history, which the
    // name id and the single Undo below rely on.
    ASSERT_TRUE(tuplet->Delete(&r.s.Recording(), 0));
    EXPECT_EQ(r.s.Staff()->FindChunkById(id), nullptr);
    EXPECT_TRUE(r.Stem(0, 0)->GetTuplets().empty());
    ASSERT_NE(r.s.score.doc.GetHistory().GetCurrent(), nullptr);
    EXPECT_EQ(r.s.score.doc.GetHistory().GetCurrent()->GetNameStringId(), 44082);

    ASSERT_TRUE(r.s.score.doc.GetHistory().Undo());
    // Found again by id; the pointer from before the deletion is not used any more.
    auto* back = dynamic_cast<CTupletChunkData*>(r.s.Staff()->FindChunkById(id));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetStartAnchor(), nullptr);
    ASSERT_NE(back->GetEndAnchor(), nullptr);
    EXPECT_EQ(back->GetStartAnchor()->GetId(), startId);
    EXPECT_EQ(back->GetStartAnchor()->GetPosition(), 0x0800);
    EXPECT_EQ(back->GetEndAnchor()->GetPosition(), 0x7000);
    EXPECT_EQ(back->GetVoice(), 0);
    EXPECT_EQ(back->GetActualCount(), 5);
    EXPECT_EQ(back->GetNormalCount(), 4);
    EXPECT_EQ(back->GetBracketHeight(0), 0x8801300);
    EXPECT_EQ(back->GetBracketHeight(1), 0x8801400);
    // The record carries a voice and two anchors but no list of members, so the members are
    // counted after a rebuild.
    r.s.Staff()->RebuildLongChunks();
    EXPECT_EQ(back->GetMembers().size(), 3u);
}

// Hand-made 'tup-' bodies: staff 1, anchors 2 and 3, then the tuplet's own fields.
qvtest::Bytes TupletBody(bool voice, bool heights) {
    qvtest::TBytes b;
    b.U32(1).U32(2).U32(3).U8(0);
    if (voice) b.U8(1);
    // The normal count is stored before the actual one: 4 and then 5 is a quintuplet in the time
    // of four.
    b.U16(4).U16(5).OldString("5");
    if (heights) b.U32(0x01801000).U32(0x00802000);
    return b;
}

TEST(TupletRecord, VoiceFromVersion524AndBracketHeightsFrom514) {
    struct TCase {
        uint16_t version;
        bool voice;
        bool heights;
    };
    // Version 523 has heights but no voice, 524 has both and 513 neither. A field that is absent
    // leaves -1 for the voice and 0x08801000 for the heights.
    for (const TCase& c : {TCase{523, false, true}, TCase{524, true, true}, TCase{513, false, false}}) {
        CTupletChunkData tuplet(7);
        const qvtest::Bytes body = TupletBody(c.voice, c.heights);
        auto reader = qvtest::ReaderOver(body, c.version);
        tuplet.Read(*reader);
        EXPECT_FALSE(reader->HasFailed()) << c.version;
        EXPECT_EQ(reader->BytesLeft(), 0) << c.version;
        EXPECT_EQ(tuplet.GetVoice(), c.voice ? 1 : -1) << c.version;
        EXPECT_EQ(tuplet.GetNormalCount(), 4);
        EXPECT_EQ(tuplet.GetActualCount(), 5);
        EXPECT_EQ(tuplet.GetText(), "5");
        // A height without selector bits is the own staff's.
        EXPECT_EQ(tuplet.GetBracketHeight(0), c.heights ? 0x01801000 : 0x08801000) << c.version;
        EXPECT_EQ(tuplet.GetBracketHeight(1), c.heights ? 0x08802000 : 0x08801000) << c.version;
    }
}

// Two-note tremolos ------------------------------------------------------------------------------

TEST(Tremolo, EachHalfOfATremoloOfHalfNotesPlaysAQuarter) {
    TRhythmScore r({{3, 3}});
    CStemChunk* first = r.Stem(0, 0);
    CStemChunk* second = r.Stem(0, 1);
    CLongTremoloChunkData* tremolo = CLongTremoloChunkData::CreateTwoNoteTremolo(&r.s.direct, first, second);
    ASSERT_NE(tremolo, nullptr);
    EXPECT_EQ(tremolo->GetFirstStem(), first);
    EXPECT_EQ(tremolo->GetSecondStem(), second);
    // A half note lasts 0x15000. The two stems share the time of one, so each plays half of its
    // written value, 0xA800.
    EXPECT_EQ(first->GetDuration(true), 0xA800);
    EXPECT_EQ(second->GetDuration(true), 0xA800);
    EXPECT_TRUE(first->IsTremoloLeader());
    EXPECT_FALSE(second->IsTremoloLeader());
    EXPECT_EQ(first->GetTremoloPartner(), second);
    EXPECT_EQ(second->GetTremoloPartner(), first);
    // Changing the value of one half changes the other.
    first->SetDurationCodeUndoable(&r.s.direct, 4);
    EXPECT_EQ(second->GetDurationCode(), 4);
    r.s.Staff()->RebuildLongChunks();
    // Both stems stand in the same measure, so one segment is enough.
    EXPECT_EQ(tremolo->GetSegments().size(), 1u);
    EXPECT_TRUE(tremolo->IsComplete());
}

TEST(Tremolo, OneStemCannotBeBothHalves) {
    TRhythmScore r({{3, 3}});
    CStemChunk* stem = r.Stem(0, 0);
    EXPECT_EQ(CLongTremoloChunkData::CreateTwoNoteTremolo(&r.s.direct, stem, stem), nullptr);
    // Stands alone, without staff or anchors, to try the membership itself: a second AddMember
    // with the same stem is refused and the second place stays empty.
    CLongTremoloChunkData tremolo(5);
    EXPECT_TRUE(tremolo.AddMember(stem));
    EXPECT_FALSE(tremolo.AddMember(stem));
    EXPECT_EQ(tremolo.GetSecondStem(), nullptr);
    // Clears the link on both sides, so the stem, which belongs to the score, does not keep a
    // pointer to this local object.
    tremolo.RemoveMember(stem);
    EXPECT_EQ(tremolo.GetFirstStem(), nullptr);
    EXPECT_EQ(stem->GetTremolo(), nullptr);
    // A tremolo without its stems writes 0 for each.
    CEnfWriter writer;
    tremolo.WriteBody(writer);
    // Three ids of 0 for staff and anchors, the hidden byte, then the two stem ids and a closing
    // byte of 1.
    const qvtest::Bytes expected = qvtest::TBytes().U32(0).U32(0).U32(0).U8(0).U32(0).U32(0).U8(1);
    EXPECT_EQ(writer.GetBuffer(), expected);
}

TEST(Tremolo, DeletingATremoloOrOneOfItsStemsUndoesToThePair) {
    TRhythmScore r({{3, 3}});
    CStemChunk* first = r.Stem(0, 0);
    CStemChunk* second = r.Stem(0, 1);
    CUndoTransaction& t = r.s.Recording();
    // Creation and stroke count form one step of their own, so undoing the deletion later goes
    // back to a tremolo that already has 3 strokes.
    t.Begin(44000);
    CLongTremoloChunkData* tremolo = CLongTremoloChunkData::CreateTwoNoteTremolo(&t, first, second);
    tremolo->ChangeProperty(&t, CLongTremoloChunkData::kPropertyStrokes, 3);
    t.Commit();
    const uint32_t id = tremolo->GetId();

    t.Begin(44000);
    tremolo->Delete(&t, 0);
    t.Commit();
    EXPECT_EQ(r.s.Staff()->FindChunkById(id), nullptr);
    EXPECT_EQ(first->GetTremolo(), nullptr);
    // Without the tremolo the stem plays its written half note again, twice the 0xA800 it had as
    // one of the pair.
    EXPECT_EQ(first->GetDuration(true), 0x15000);
    ASSERT_TRUE(r.s.score.doc.GetHistory().Undo());
    auto* back = dynamic_cast<CLongTremoloChunkData*>(r.s.Staff()->FindChunkById(id));
    ASSERT_NE(back, nullptr);
    // Deleting the tremolo leaves its stems in place, so both can be compared by pointer here.
    // After the stem itself is deleted, the second one is compared by its id, taken beforehand.
    EXPECT_EQ(back->GetFirstStem(), first);
    EXPECT_EQ(back->GetSecondStem(), second);
    EXPECT_EQ(back->GetStrokes(), 3);

    // Deleting a stem deletes its tremolo; undo brings both back.
    const uint32_t secondId = second->GetId();
    // One call removes the stem and the tremolo in a single step, so one Undo must restore both
    // and link them again.
    second->Delete(&t, 0);
    EXPECT_EQ(r.s.Staff()->FindChunkById(id), nullptr);
    EXPECT_EQ(first->GetTremolo(), nullptr);
    ASSERT_TRUE(r.s.score.doc.GetHistory().Undo());
    back = dynamic_cast<CLongTremoloChunkData*>(r.s.Staff()->FindChunkById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFirstStem(), first);
    ASSERT_NE(back->GetSecondStem(), nullptr);
    EXPECT_EQ(back->GetSecondStem()->GetId(), secondId);
    EXPECT_EQ(back->GetStrokes(), 3);
}

}  // namespace

namespace {

// Keeps the brackets and strokes the segments hand the painter.
class CBracketPainter : public qvtest::CRecordingSpannerPainter {
public:
    std::vector<TTupletBracket> brackets;
    std::vector<TBeamLine> strokes;
    // Keeps a copy, since the reference is needed no longer than the call.
    void DrawTupletBracket(const TTupletBracket& bracket) override { brackets.push_back(bracket); }
    void DrawTremoloStrokes(const TBeamLine& line) override { strokes.push_back(line); }
};

TEST(TupletDraw, AFlatBracketIsLevelAndItsRectangleReachesPastTheEndAnchor) {
    CHitRectPool pool;  // outlives the segments that hold indices into it
    TRhythmScore r({{5, 5, 5}});
    CTupletChunkData* tuplet = r.Tuplet(0, 0x0800, 0x7000, 0);
    // The two heights differ on purpose: a level bracket takes the start height at both ends and
    // ignores 0x8801800.
    tuplet->SetBracketHeight(0, 0x8801200);
    tuplet->SetBracketHeight(1, 0x8801800);
    ASSERT_EQ(tuplet->GetSegments().size(), 1u);
    auto* segment = static_cast<CTupletChunk*>(tuplet->GetSegments()[0]);
    EXPECT_EQ(segment->GetCheckedTool(), CTupletChunkData::kToolTriplet);
    TChunkHitRect rect;
    rect.left = 1000;
    rect.right = 5000;
    CBracketPainter painter;
    segment->DrawWith(painter, rect, 0);
    ASSERT_EQ(painter.brackets.size(), 1u);
    EXPECT_EQ(painter.brackets[0].startHeight, 0x8801200);
    EXPECT_EQ(painter.brackets[0].endHeight, 0x8801200);
    EXPECT_EQ(painter.brackets[0].text, "3");
    // The last segment's rectangle holds the end extension: one and a half notehead widths.
    EXPECT_EQ(painter.brackets[0].endX, 5000);
    // 685 is one notehead width and 342 its half, rounded down, together 1027.
    EXPECT_EQ(tuplet->GetEndExtension(609), 685 + 342);
    std::vector<int32_t> rects;
    segment->BuildHitRects(&pool, 0, 609, rects, 0);
    ASSERT_EQ(rects.size(), 1u);
    // BuildHitRects returns indices, and the rectangles themselves are looked up in the pool.
    EXPECT_EQ(pool.Get(rects[0])->right, segment->GetEndX() + 685 + 342);
    EXPECT_EQ(pool.Get(rects[0])->top, 0x8801200 - 512);
}

TEST(TremoloDraw, StrokesRunFromTheFirstStemEndToTheSecond) {
    // Two measures with one event each, so the tremolo crosses the barline and gets a segment in
    // either measure.
    TRhythmScore r(std::vector<std::vector<int32_t>>{{3}, {3}});
    CStemChunk* first = r.Stem(0, 0);
    CStemChunk* second = r.Stem(1, 0);
    CLongTremoloChunkData* tremolo = CLongTremoloChunkData::CreateTwoNoteTremolo(&r.s.direct, first, second);
    tremolo->ChangeProperty(&r.s.direct, CLongTremoloChunkData::kPropertyStrokes, 3);
    // A negative length turns the second stem down, so the strokes run from the top of the first
    // stem to the bottom of the second.
    second->SetStemLength(-CStemChunk::kDefaultStemLength);
    // The segments are built first and laid out next; the stem ends and lengths checked below are
    // read after both steps.
    r.s.Staff()->RebuildLongChunks();
    r.s.Staff()->UpdateLongChunkLayout();
    ASSERT_EQ(tremolo->GetSegments().size(), 2u);
    EXPECT_EQ(tremolo->GetFirstStemEnd(), first->GetTopY(true));
    EXPECT_EQ(tremolo->GetSecondStemEnd(), second->GetBottomY(true));
    // The rest of the first measure after the first stem plus the part of the second measure
    // before the second stem.
    EXPECT_EQ(tremolo->GetTotalLength(), CSystem::kDefaultWidth - first->GetX(-1) + second->GetX(-1));
    CBracketPainter painter;
    TChunkHitRect rect;
    rect.left = 2000;
    rect.right = 3000;
    tremolo->GetSegments()[1]->DrawWith(painter, rect, 0);
    ASSERT_EQ(painter.strokes.size(), 1u);
    EXPECT_EQ(painter.strokes[0].count, 3);
    // The second segment is given the line of the whole tremolo, with the base at the first stem
    // end and the full rise.
    EXPECT_EQ(painter.strokes[0].base, tremolo->GetFirstStemEnd());
    EXPECT_EQ(painter.strokes[0].rise, tremolo->GetSecondStemEnd() - tremolo->GetFirstStemEnd());
    // The origin is moved left by the length already covered. With 500 units before this segment
    // it would be 1500, so the slope carries on unbroken across the barline.
    EXPECT_EQ(painter.strokes[0].origin, 2000 - tremolo->GetSegments()[1]->GetLengthBefore());
}

// Between two beamed eighths the strokes run along the ends the stems reach at the beam, one beam
// line inside it, so that they neither cross the beam nor stop short at the stems' own lengths.
TEST(TremoloDraw, StrokesBetweenBeamedStemsLieInsideTheBeam) {
    // Both stem directions are tried, because the beam lies at the top ends for one and at the
    // bottom ends for the other.
    for (const int32_t length : {CStemChunk::kDefaultStemLength, -CStemChunk::kDefaultStemLength}) {
        SCOPED_TRACE(length);
        TRhythmScore r(std::vector<std::vector<int32_t>>{{5}, {5}});
        CStemChunk* first = r.Stem(0, 0);
        CStemChunk* second = r.Stem(1, 0);
        first->SetStemLength(length);
        second->SetStemLength(length);
        CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&r.s.direct, r.s.Staff());
        ASSERT_NE(beam, nullptr);
        beam->AddStem(first);
        beam->AddStem(second);
        CLongTremoloChunkData* tremolo = CLongTremoloChunkData::CreateTwoNoteTremolo(&r.s.direct, first, second);
        r.s.Staff()->RebuildLongChunks();
        r.s.Staff()->UpdateLongChunkLayout();
        // Moves 375 from the stem's end at the beam back towards the notes: up from the bottom
        // when the stem points down, down from the top otherwise.
        const auto atBeam = [](const CStemChunk* stem) {
            return stem->GetStemDirection() ? stem->GetBottomY(false) + 375 : stem->GetTopY(false) - 375;
        };
        ASSERT_TRUE(first->IsBeamed());
        // The beam must really change the stem's length. If the two lengths were equal, the checks
        // below could not tell the end at the beam from the stem's own end.
        EXPECT_NE(first->GetEffectiveLength(), first->GetSignedStemLength());
        EXPECT_EQ(tremolo->GetFirstStemEnd(), atBeam(first));
        EXPECT_EQ(tremolo->GetSecondStemEnd(), atBeam(second));
    }
}

}  // namespace
