#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "score/settings/PreferenceIds.h"

namespace {

constexpr int32_t kWhole = 0x2A000;
constexpr int32_t kHalf = 0x15000;
constexpr int32_t kVoicesQuarter = 0xA800;
constexpr int32_t kVoicesEighth = 0x5400;
// The grace placement preference: before the beat, or on it.
constexpr int32_t kGraceBeforeTheBeat = 1;
constexpr int32_t kGraceOnTheBeat = 0;

enum TVoiceKind { kVoiceRest, kVoiceStem };
struct TVoiceCase {
    int voice;
    TVoiceKind kind;
    int32_t code;
    int32_t dots = 0;
};

// One staff of two columns; the first column's measure is the one under test. Chunks are built
// directly (a transaction without history) and placed through the measure's chunk list, which
// re-times the column on every insertion.
class MeasureVoices : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{2, 2};
    CUndoTransaction m_direct{&m_score.doc, nullptr, &m_score.doc.GetIdCounter()};

    CMeasure* M(int staff = 0) const { return m_score.Measure(0, staff); }
    CSystem* Column() const { return m_score.Column(0); }

    void SetTime(int32_t numerator, int32_t denominator) {
        m_direct.Begin(0);
        Column()->SetTimeSignature(&m_direct, numerator, denominator);
        m_direct.Commit();
        ASSERT_NE(Column()->GetTimeSignature(), nullptr);
    }
    void SetGracePreference(int32_t value) {
        IPropertiesOwner& doc = m_score.doc;
        if (doc.GetPrefInt(kPrefGracePlacement) == -1) doc.AddInt(kPrefGracePlacement, false, value);
        doc.SetPrefInt(kPrefGracePlacement, value);
    }

    CVerticalEventChunk* Event(int32_t position, std::initializer_list<TVoiceCase> voices, bool grace = false,
                               int staff = 0) {
        auto* event = new CVerticalEventChunk(static_cast<uint32_t>(m_score.doc.GetIdCounter().Next()));
        event->SetPosition(position);
        event->SetGrace(grace);
        for (const TVoiceCase& v : voices) {
            const uint32_t id = static_cast<uint32_t>(m_score.doc.GetIdCounter().Next());
            CDurationChunk* chunk = v.kind == kVoiceRest
                                        ? static_cast<CDurationChunk*>(new CRestChunk(id, v.code, v.dots))
                                        : new CStemChunk(id, v.code, v.dots);
            chunk->SetVoice(v.voice);
            EXPECT_TRUE((event->AddVoice(std::unique_ptr<CDurationChunk>(chunk)) != nullptr));
        }
        EXPECT_TRUE(M(staff)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event)));
        return event;
    }
};

TEST_F(MeasureVoices, QuarterAndWholeInOneEventEndTheirVoicesApart) {
    SetTime(4, 4);
    Event(0, {{0, kVoiceStem, 4}, {1, kVoiceStem, 2}});
    CVerticalEventChunk* second = Event(8000, {{0, kVoiceStem, 4}});
    CVerticalEventChunk* third = Event(16000, {{1, kVoiceStem, 4}});
    // Voice 0 ended at 0xA800; voice 1 at 0x2A000.
    EXPECT_EQ(second->GetTime(), kVoicesQuarter);
    EXPECT_EQ(third->GetTime(), kWhole);
    EXPECT_EQ(M()->GetContentDuration(), kWhole + kVoicesQuarter);
    EXPECT_EQ(Column()->GetFilledLength(), kWhole + kVoicesQuarter);
}

TEST_F(MeasureVoices, ContentDurationOfAQuarterBesideAWhole) {
    SetTime(4, 4);
    Event(0, {{0, kVoiceStem, 4}, {1, kVoiceStem, 2}});
    EXPECT_EQ(M()->GetContentDuration(), kWhole);
}

TEST_F(MeasureVoices, WholeRestFillsA34MeasureWithoutRhythmError) {
    SetTime(3, 4);
    CVerticalEventChunk* rest = Event(16384, {{0, kVoiceRest, 2}});
    EXPECT_EQ(rest->GetTime(), 0);
    EXPECT_EQ(M()->GetContentDuration(), 0x1F800);
    EXPECT_FALSE(M()->HasRhythmError());
    EXPECT_FALSE(M()->ComputeVoiceTimes());
}

TEST_F(MeasureVoices, LongRestStartsAtItsOwnVoiceEnd) {
    SetTime(4, 4);
    Event(0, {{0, kVoiceStem, 4}, {1, kVoiceStem, 3}});
    // Voice 0 ended at 0xA800, voice 1 at 0x15000.
    CVerticalEventChunk* halfRest = Event(10000, {{1, kVoiceRest, 3}});
    EXPECT_EQ(halfRest->GetTime(), kHalf);
}

TEST_F(MeasureVoices, LongRestOfAnEmptyVoiceStartsAtZeroNotAfterTheSoundingVoice) {
    SetTime(4, 4);
    Event(0, {{0, kVoiceStem, 4}});
    CVerticalEventChunk* halfRest = Event(10000, {{1, kVoiceRest, 3}});
    EXPECT_EQ(halfRest->GetTime(), 0);
    // A short rest, unlike a long one, enters after the previous sounding event.
    CVerticalEventChunk* quarterRest = Event(20000, {{2, kVoiceRest, 4}});
    EXPECT_EQ(quarterRest->GetTime(), kVoicesQuarter);
}

TEST_F(MeasureVoices, LateVoiceStartsWhereThePreviousEventsShortestVoiceEnds) {
    SetTime(4, 4);
    Event(0, {{0, kVoiceStem, 4}, {1, kVoiceStem, 3}});
    // Voice 2 has no earlier chunk; it enters after the previous sounding event's quarter.
    CVerticalEventChunk* late = Event(8000, {{2, kVoiceStem, 4}});
    EXPECT_EQ(late->GetTime(), kVoicesQuarter);
}

TEST_F(MeasureVoices, EmptyMeasureHasNoContentAndNoError) {
    SetTime(4, 4);
    EXPECT_FALSE(M()->ComputeVoiceTimes());
    EXPECT_EQ(M()->GetContentDuration(), 0);
    EXPECT_FALSE(M()->HasRhythmError());
}

TEST_F(MeasureVoices, GraceBeforeTheBeatTakesItsTimeFromThePrecedingNote) {
    SetTime(4, 4);
    SetGracePreference(1);
    CVerticalEventChunk* first = Event(1000, {{0, kVoiceStem, 4}});
    CVerticalEventChunk* grace = Event(5000, {{0, kVoiceStem, 5}}, true);
    CVerticalEventChunk* second = Event(9000, {{0, kVoiceStem, 4}});
    const int32_t graceLength = kVoicesEighth / 3;
    EXPECT_EQ(second->GetTime(), kVoicesQuarter);
    EXPECT_EQ(grace->GetTime(), kVoicesQuarter - graceLength);
    CDurationChunk* before = first->GetVoiceSlot(0);
    EXPECT_EQ(before->GetGraceTimeTaken(), graceLength);
    EXPECT_EQ(before->GetDuration(false), kVoicesQuarter - graceLength);
    EXPECT_EQ(second->GetGraceShift(), 0);
}

TEST_F(MeasureVoices, GraceOnTheBeatDelaysTheFollowingNote) {
    SetTime(4, 4);
    SetGracePreference(0);
    CVerticalEventChunk* first = Event(1000, {{0, kVoiceStem, 4}});
    CVerticalEventChunk* grace = Event(5000, {{0, kVoiceStem, 5}}, true);
    CVerticalEventChunk* second = Event(9000, {{0, kVoiceStem, 4}});
    const int32_t graceLength = kVoicesEighth / 3;
    EXPECT_EQ(grace->GetTime(), kVoicesQuarter);
    EXPECT_EQ(second->GetTime(), kVoicesQuarter + graceLength);
    EXPECT_EQ(second->GetGraceShift(), graceLength);
    EXPECT_EQ(first->GetVoiceSlot(0)->GetGraceTimeTaken(), 0);
    // The delay comes out of the delayed note's own sounding length.
    EXPECT_EQ(second->GetVoiceSlot(0)->GetDuration(false), kVoicesQuarter - graceLength);
}

TEST_F(MeasureVoices, GraceWithoutAFollowingNoteOnTheBeatStaysUnplacedUntilTheOtherPass) {
    SetTime(4, 4);
    SetGracePreference(0);
    Event(1000, {{0, kVoiceStem, 4}});
    CVerticalEventChunk* grace = Event(5000, {{0, kVoiceStem, 5}}, true);
    // No note follows: the before-the-beat pass that runs second places it at the quarter's end.
    EXPECT_EQ(grace->GetTime(), kVoicesQuarter - kVoicesEighth / 3);
}

// A run of grace notes, each placed as it comes in (as an imported file places them), is placed in
// time that grows with the square of its length at most: two hundred in a row take a second or so
// in a test build on a busy machine, either way they are placed (they took half a minute and more).
TEST_F(MeasureVoices, ALongRunOfGraceNotesIsPlacedQuickly) {
    SetTime(4, 4);
    constexpr int kGraces = 200;
    const struct {
        int32_t preference;
        int staff;
    } cases[] = {{kGraceBeforeTheBeat, 0}, {kGraceOnTheBeat, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preference);
        SetGracePreference(c.preference);
        const auto start = std::chrono::steady_clock::now();
        Event(100, {{0, kVoiceStem, 4}}, false, c.staff);
        std::vector<CVerticalEventChunk*> graces;
        for (int i = 0; i < kGraces; ++i) graces.push_back(Event(200 + i, {{0, kVoiceStem, 7}}, true, c.staff));
        CVerticalEventChunk* second = Event(200 + kGraces, {{0, kVoiceStem, 4}}, false, c.staff);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
        if (c.preference != kGraceOnTheBeat) continue;
        // On the beat, the run follows the first quarter note by note and delays the second.
        const int32_t lead = graces.front()->GetVoiceSlot(0)->GetDuration(false);
        EXPECT_EQ(graces.front()->GetTime(), kVoicesQuarter);
        for (size_t i = 1; i < graces.size(); ++i) EXPECT_EQ(graces[i]->GetTime(), graces[i - 1]->GetTime() + lead) << i;
        EXPECT_EQ(second->GetTime(), graces.back()->GetTime() + lead);
        EXPECT_EQ(second->GetGraceShift(), kGraces * lead);
    }
}

TEST_F(MeasureVoices, RhythmCheckInAColumnThatUsesItsMetricLength) {
    struct Case {
        const char* name;
        std::vector<std::vector<TVoiceCase>> events;
        bool error;
    };
    const std::vector<Case> cases = {
        {"four quarters",
         {{{0, kVoiceStem, 4}}, {{0, kVoiceStem, 4}}, {{0, kVoiceStem, 4}}, {{0, kVoiceStem, 4}}},
         false},
        {"one quarter is short", {{{0, kVoiceStem, 4}}}, true},
        {"a whole note", {{{0, kVoiceStem, 2}}}, false},
        {"two voices filled", {{{0, kVoiceStem, 3}, {1, kVoiceStem, 2}}, {{0, kVoiceStem, 3}}}, false},
        {"voice 1 left short", {{{0, kVoiceStem, 2}, {1, kVoiceStem, 3}}}, true},
        // Voice 1 ends at 0xA800, but its next chunk starts with voice 0 at 0x15000: a gap.
        {"gap in voice 1",
         {{{0, kVoiceStem, 3}, {1, kVoiceStem, 4}}, {{0, kVoiceStem, 3}, {1, kVoiceStem, 4}}},
         true},
        {"dotted half and quarter rest", {{{0, kVoiceStem, 3, 1}}, {{0, kVoiceRest, 4}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TColumnScore score{1, 1};
        CUndoTransaction direct{&score.doc, nullptr, &score.doc.GetIdCounter()};
        direct.Begin(0);
        score.Column(0)->SetTimeSignature(&direct, 4, 4);
        direct.Commit();
        CMeasure* measure = score.Measure(0, 0);
        int32_t position = 0;
        for (const std::vector<TVoiceCase>& voices : c.events) {
            auto event = std::make_unique<CVerticalEventChunk>(static_cast<uint32_t>(score.doc.GetIdCounter().Next()));
            event->SetPosition(position += 4000);
            for (const TVoiceCase& v : voices) {
                const uint32_t id = static_cast<uint32_t>(score.doc.GetIdCounter().Next());
                CDurationChunk* chunk = v.kind == kVoiceRest
                                            ? static_cast<CDurationChunk*>(new CRestChunk(id, v.code, v.dots))
                                            : new CStemChunk(id, v.code, v.dots);
                chunk->SetVoice(v.voice);
                ASSERT_NE(event->AddVoice(std::unique_ptr<CDurationChunk>(chunk)), nullptr);
            }
            measure->AdoptChunk(std::move(event));
        }
        EXPECT_EQ(measure->ComputeVoiceTimes(), c.error);
        EXPECT_EQ(measure->HasRhythmError(), c.error);
    }
}

TEST_F(MeasureVoices, ColumnWithoutMetricLengthMarksEveryMeasureInstead) {
    SetTime(4, 4);
    Column()->SetParam(CSystem::kParamMetricLength, 0);
    // Staff 0 fills a half, staff 1 a whole: the column's filled length is a whole.
    Event(0, {{0, kVoiceStem, 3}}, false, 0);
    Event(0, {{0, kVoiceStem, 2}}, false, 1);
    Column()->ComputeVoiceTimes();
    EXPECT_EQ(Column()->GetFilledLength(), kWhole);
    EXPECT_FALSE(M(0)->CheckRhythm());
    EXPECT_TRUE(M(0)->HasRhythmError());
    EXPECT_TRUE(M(1)->HasRhythmError());
    // A staff below a flagged measure is flagged at once.
    EXPECT_TRUE(M(1)->CheckRhythm());
}

TEST_F(MeasureVoices, NoRhythmCheckInARepeatLastMeasureOrUnderAMultiRest) {
    SetTime(4, 4);
    Event(0, {{0, kVoiceStem, 4}});
    EXPECT_TRUE(M()->HasRhythmError());
    M()->SetRepeatLastFlag(true);
    EXPECT_FALSE(M()->CheckRhythm());
    M()->SetRepeatLastFlag(false);
    Column()->SetMultiRestCount(3);
    EXPECT_FALSE(M()->CheckRhythm());
    EXPECT_FALSE(M()->HasRhythmError());
}

TEST_F(MeasureVoices, BatchHoldsBackTheTimesOfNonRhythmicChangesUntilItEnds) {
    constexpr uint32_t kText = enf::Tag("text");
    SetTime(4, 4);
    Event(0, {{0, kVoiceStem, 4}});
    ASSERT_TRUE(M()->HasRhythmError());
    // Not timed yet: the next change of the chunk list times the measure.
    M()->SetRepeatLastFlag(true);
    {
        CMeasure::CVoiceTimeBatch batch;
        auto* text = new qvtest::CPlainChunk(kText, uint32_t(m_score.doc.GetIdCounter().Next()), 100);
        EXPECT_TRUE(M()->AdoptChunk(std::unique_ptr<CMeasureChunk>(text)));
        EXPECT_TRUE(M()->HasRhythmError());
        {
            CMeasure::CVoiceTimeBatch inner;
            EXPECT_NE(M()->TakeChunk(text, nullptr), nullptr);
        }
        EXPECT_TRUE(M()->HasRhythmError());
    }
    EXPECT_FALSE(M()->HasRhythmError());
    // A vertical event is timed when it enters, batch or not.
    M()->SetRepeatLastFlag(false);
    CMeasure::CVoiceTimeBatch batch;
    CVerticalEventChunk* second = Event(8000, {{0, kVoiceStem, 4}});
    EXPECT_EQ(second->GetTime(), kVoicesQuarter);
    EXPECT_TRUE(M()->HasRhythmError());
}

TEST_F(MeasureVoices, BatchedChangesLeaveTheSameTimesAsChangesTimedOneByOne) {
    // A column without metric length, timed as a whole: the lower staff's whole note becomes a half
    // without being timed, so one pass still checks the upper staff against the old filled length
    // and a second pass clears both measures.
    constexpr uint32_t kText = enf::Tag("text");
    struct Case {
        int changes;
        bool batched;
        bool error;
    };
    for (const Case c : {Case{1, false, true}, Case{1, true, true}, Case{2, false, false}, Case{2, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.changes << (c.batched ? " batched" : " one by one"));
        qvtest::TColumnScore score{2, 1};
        CUndoTransaction direct{&score.doc, nullptr, &score.doc.GetIdCounter()};
        direct.Begin(0);
        score.Column(0)->SetTimeSignature(&direct, 4, 4);
        direct.Commit();
        score.Column(0)->SetParam(CSystem::kParamMetricLength, 0);
        CStemChunk* stems[2] = {};
        for (int staff = 0; staff < 2; ++staff) {
            auto* event = new CVerticalEventChunk(uint32_t(score.doc.GetIdCounter().Next()));
            stems[staff] = new CStemChunk(uint32_t(score.doc.GetIdCounter().Next()), staff == 0 ? 3 : 2, 0);
            ASSERT_TRUE((event->AddVoice(std::unique_ptr<CDurationChunk>(stems[staff])) != nullptr));
            ASSERT_TRUE(score.Measure(0, staff)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event)));
        }
        score.Column(0)->ComputeVoiceTimes();
        ASSERT_TRUE(score.Measure(0, 0)->HasRhythmError());
        stems[1]->SetDurationCode(3);
        {
            std::unique_ptr<CMeasure::CVoiceTimeBatch> batch;
            if (c.batched) batch = std::make_unique<CMeasure::CVoiceTimeBatch>();
            for (int i = 0; i < c.changes; ++i) {
                const uint32_t id = uint32_t(score.doc.GetIdCounter().Next());
                EXPECT_TRUE(score.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(new qvtest::CPlainChunk(kText, id, 100 * i))));
            }
        }
        EXPECT_EQ(score.Measure(0, 0)->HasRhythmError(), c.error);
        EXPECT_EQ(score.Measure(0, 1)->HasRhythmError(), c.error);
        EXPECT_EQ(score.Column(0)->GetFilledLength(), kHalf);
    }
}

TEST_F(MeasureVoices, MeasureDeletedInsideABatchIsNotTimedAfterwards) {
    constexpr uint32_t kText = enf::Tag("text");
    SetTime(4, 4);
    Event(0, {{0, kVoiceStem, 4}});
    M()->SetRepeatLastFlag(true);
    {
        CMeasure::CVoiceTimeBatch batch;
        {
            qvtest::TColumnScore other{1, 1};
            EXPECT_TRUE(other.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(new qvtest::CPlainChunk(kText, 7, 0))));
        }
        EXPECT_TRUE(M()->AdoptChunk(std::unique_ptr<CMeasureChunk>(new qvtest::CPlainChunk(kText, uint32_t(m_score.doc.GetIdCounter().Next()), 0))));
    }
    EXPECT_FALSE(M()->HasRhythmError());
}

TEST_F(MeasureVoices, EventBatchTimesItsMeasuresOnceTheOutermostEnds) {
    SetTime(4, 4);
    CVerticalEventChunk* first = nullptr;
    CVerticalEventChunk* second = nullptr;
    CVerticalEventChunk* third = nullptr;
    {
        CMeasure::CEventBatch outer;
        first = Event(0, {{0, kVoiceStem, 4}});
        {
            CMeasure::CEventBatch inner;
            third = Event(8000, {{0, kVoiceStem, 4}});
            second = Event(4000, {{0, kVoiceStem, 4}});
        }
        // Held back: neither the times nor the rhythm check have run.
        EXPECT_EQ(third->GetTime(), 0);
        EXPECT_FALSE(M()->HasRhythmError());
    }
    EXPECT_EQ(first->GetTime(), 0);
    EXPECT_EQ(second->GetTime(), kVoicesQuarter);
    EXPECT_EQ(third->GetTime(), 2 * kVoicesQuarter);
    // Three quarters in 4/4.
    EXPECT_TRUE(M()->HasRhythmError());
    // Without a batch an event is timed as it enters.
    CVerticalEventChunk* fourth = Event(12000, {{0, kVoiceStem, 4}});
    EXPECT_EQ(fourth->GetTime(), 3 * kVoicesQuarter);
    EXPECT_FALSE(M()->HasRhythmError());
}

TEST_F(MeasureVoices, MeasureDeletedInsideAnEventBatchIsLeftOut) {
    SetTime(4, 4);
    CVerticalEventChunk* event = nullptr;
    {
        CMeasure::CEventBatch batch;
        {
            qvtest::TColumnScore other{1, 1};
            auto* gone = new CVerticalEventChunk(uint32_t(m_score.doc.GetIdCounter().Next()));
            EXPECT_TRUE(other.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(gone)));
        }
        event = Event(0, {{0, kVoiceStem, 3}});
        Event(8000, {{0, kVoiceStem, 4}});
    }
    EXPECT_EQ(event->GetTime(), 0);
    EXPECT_EQ(M()->GetChunks().back()->GetTag(), CVerticalEventChunk::kTag);
    EXPECT_EQ(static_cast<CVerticalEventChunk*>(M()->GetChunks().back())->GetTime(), kHalf);
}

TEST_F(MeasureVoices, TimeToPositionDoesNotOverflow) {
    SetTime(4, 4);
    Event(2000, {{0, kVoiceStem, 2}});
    const int32_t position = M()->TimeToPosition(0x27000);
    EXPECT_GT(position, 2000);
    EXPECT_LT(position, 32768);
    EXPECT_EQ(position, 2000 + int32_t(int64_t(32768 - 2000) * 0x27000 / kWhole));
}

TEST_F(MeasureVoices, TimeToPositionTables) {
    SetTime(4, 4);
    Event(1000, {{0, kVoiceStem, 4}});
    Event(9000, {{0, kVoiceStem, 4}});
    Event(17000, {{0, kVoiceStem, 3}});
    struct Case {
        int32_t time;
        int32_t position;
        int32_t between;
    };
    const Case cases[] = {
        {0, 0, 1000},                        // at the first event; between: its own position
        {kVoicesEighth, 1000 + 4000, 5000},  // halfway between the first two events
        {kVoicesQuarter, 1000, 9000},        // exactly at the second event
        {kHalf + kVoicesQuarter, 17000 + (32768 - 17000) / 2, 17000 + (32768 - 17000) / 2},  // toward the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(M()->TimeToPositionBetween(c.time), c.between);
    }
    EXPECT_EQ(M()->TimeToPosition(kVoicesEighth), 5000);
    EXPECT_EQ(M()->TimeToPosition(kHalf + kVoicesQuarter), 17000 + (32768 - 17000) / 2);
}

TEST_F(MeasureVoices, EventAtAFractionAndDurationGrid) {
    SetTime(4, 4);
    EXPECT_EQ(M()->GetDurationLcm(), 1);
    Event(0, {{0, kVoiceStem, 4}});
    Event(16000, {{0, kVoiceStem, 5, 1}, {1, kVoiceRest, 6}});
    EXPECT_EQ(M()->FindVerticalEventAtFraction(0.25, false)->GetTime(), kVoicesQuarter);
    EXPECT_EQ(M()->FindVerticalEventAtFraction(0.3, true), nullptr);
    // Quarter 1, dotted eighth 2 x 2, sixteenth 4.
    EXPECT_EQ(M()->GetDurationLcm(), 4);
}

TEST(MeasureVoicesBits, DurationBitsGiveCodeAndDots) {
    struct Case {
        uint32_t bits;
        int32_t code;
        int32_t dots;
    };
    const Case cases[] = {
        {0, 4, 0},       {0b1100000000, 2, 1}, {1u << 10, 1, 0},      {1u << 7, 4, 0},    {0b11100000, 4, 2},
        {1u << 2, 9, 0}, {0b111, 9, 2},        {0b10100000000, 1, 0}, {0xFFFFFFFF, 1, 6}, {0b11, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        int32_t code = 0, dots = 0;
        CMeasure::DecodeDurationBits(c.bits, code, dots);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(dots, c.dots);
    }
}

TEST_F(MeasureVoices, ChunksCreatedAtATime) {
    SetTime(4, 4);
    // A dotted quarter at the start, then a second note of the same value joins its chord.
    CNoteChunk* first = M()->CreateStemAt(&m_direct, 0x88002, 0.0, 0b110000000, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPitch(), 0x88002);
    CNoteChunk* second = M()->CreateStemAt(&m_direct, 0x88004, 0.0, 0b110000000, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetStem(), first->GetStem());
    EXPECT_EQ(first->GetStem()->GetDots(), 1);
    // Another value in the same voice at the same time is refused.
    EXPECT_EQ(M()->CreateStemAt(&m_direct, 0x88004, 0.0, 1u << 8, 0), nullptr);
    // A rest at the same time in a taken voice is refused; in a free one it is made.
    EXPECT_EQ(M()->CreateRestAt(&m_direct, 0.0, 1u << 7, 0), nullptr);
    CDurationChunk* rest = M()->CreateRestAt(&m_direct, 0.0, 1u << 6, 1);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetDurationCode(), 5);
    EXPECT_EQ(rest->GetVerticalEvent(), first->GetStem()->GetVerticalEvent());
    EXPECT_EQ(M()->CountVerticalEvents(), 1);
}

TEST_F(MeasureVoices, NotesOfAMidiKeyAndRestsOfALengthInTheirVoice) {
    SetTime(4, 4);
    struct TCase {
        int32_t key, length;
        double fraction;
        int32_t code, dots, midiKey;
    };
    // Lengths in 1/512 whole notes: a dotted quarter, an eighth, a double-dotted quarter.
    for (const TCase& c : {TCase{60, 192, 0.0, 4, 1, 60}, TCase{61, 64, 0.375, 5, 0, 61}, TCase{79, 224, 0.5, 4, 2, 79}}) {
        CNoteChunk* head = M()->AddNote(&m_direct, c.key, c.fraction, c.length, 0);
        ASSERT_NE(head, nullptr) << c.key;
        EXPECT_EQ(head->GetStem()->GetDurationCode(), c.code) << c.key;
        EXPECT_EQ(head->GetStem()->GetDots(), c.dots) << c.key;
        EXPECT_EQ(head->GetMidiKey(false), c.midiKey) << c.key;
    }
    // A rest in another voice shares the column at its time; a taken voice refuses it.
    CDurationChunk* rest = M()->AddRest(&m_direct, 0.375, 128, 1);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetDurationCode(), 4);
    EXPECT_EQ(M()->AddRest(&m_direct, 0.0, 128, 0), nullptr);
    EXPECT_EQ(M()->AddWholeMeasureRest(&m_direct), nullptr);
}

TEST_F(MeasureVoices, CentredWholeRestAndEmptyEvents) {
    SetTime(4, 4);
    CDurationChunk* rest = M()->CreateCentredWholeRest(&m_direct);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetDurationCode(), 2);
    EXPECT_EQ(rest->GetVerticalEvent()->GetPosition(), 16384);
    EXPECT_FALSE(M()->HasRhythmError());

    Event(30000, {});
    Event(31000, {});
    EXPECT_EQ(M()->CountVerticalEvents(), 3);
    M()->RemoveEmptyVerticalEvents();
    EXPECT_EQ(M()->CountVerticalEvents(), 1);
}

TEST_F(MeasureVoices, AlignPositionsToAnotherMeasure) {
    SetTime(4, 4);
    // Staff 1 has events at 0 (time 0) and 20000 (time 0xA800); staff 0 gets the same times.
    Event(0, {{0, kVoiceStem, 4}}, false, 1);
    Event(20000, {{0, kVoiceStem, 3}}, false, 1);
    CVerticalEventChunk* a = Event(3000, {{0, kVoiceStem, 4}});
    CVerticalEventChunk* b = Event(6000, {{0, kVoiceStem, 3}});
    M(0)->AlignPositionsTo(&m_direct, M(1));
    EXPECT_EQ(a->GetPosition(), 0);
    EXPECT_EQ(b->GetPosition(), 20000);
}

TEST_F(MeasureVoices, AverageNoteheadWidthOfRecognisedHeads) {
    EXPECT_EQ(M()->GetAverageNoteheadWidth(), M()->GetParam(CMeasure::kParamStartMargin));
    CVerticalEventChunk* event = Event(0, {{0, kVoiceStem, 4}});
    auto* stem = static_cast<CStemChunk*>(event->GetVoiceSlot(0));
    const int32_t widths[] = {40, 50};
    for (int32_t w : widths) {
        CNoteChunk* head = stem->NewNote(static_cast<uint32_t>(m_score.doc.GetIdCounter().Next()));
        ASSERT_NE(head, nullptr);
        TMeasureExtraRecord source;
        source.page = 0;
        source.left = 100;
        source.right = 100 + w;
        head->SetSourceRect(source);
    }
    stem->NewNote(static_cast<uint32_t>(m_score.doc.GetIdCounter().Next()));  // not recognised: not counted
    EXPECT_DOUBLE_EQ(M()->GetAverageNoteheadWidth(), 45.0);
}

TEST_F(MeasureVoices, BadFractionsAreClamped) {
    SetTime(4, 4);
    EXPECT_EQ(M()->FractionToTime(-3.0), 0);
    EXPECT_EQ(M()->FractionToTime(7.0), kWhole);
    EXPECT_EQ(M()->FractionToTime(std::nan("")), 0);
    EXPECT_EQ(M()->FractionToTime(1.0 / 3.0), (kWhole + 2) / 3);  // rounded up
    EXPECT_EQ(M()->CreateRestAt(&m_direct, 0.0, 0, 4), nullptr);
    EXPECT_EQ(M()->CreateStemAt(&m_direct, 0x88004, 0.0, 0, -1), nullptr);
}

// Three staves of one brace, grace notes played on the beat: the notes they delay from one beat
// start together after the beat's longest run (the second beat's notes of the first two staves
// after the second staff's two grace notes, the third beat's of the first and third after one),
// and a note no grace note delays keeps its beat. The column timed as a whole and each measure
// timed alone leave the same times.
TEST(MeasureVoicesBrace, NotesGraceNotesDelayStartTogetherBeatByBeat) {
    qvtest::TColumnScore score(3, 1);
    CUndoTransaction direct(&score.doc, nullptr, &score.doc.GetIdCounter());
    direct.Begin(0);
    score.Column(0)->SetTimeSignature(&direct, 4, 4);
    direct.Commit();
    IPropertiesOwner& doc = score.doc;
    if (doc.GetPrefInt(kPrefGracePlacement) == -1) doc.AddInt(kPrefGracePlacement, false, kGraceOnTheBeat);
    doc.SetPrefInt(kPrefGracePlacement, kGraceOnTheBeat);
    for (int s = 0; s < 3; ++s) {
        score.Staff(s)->SetBracketing(score.Staff(s)->GetBracketing() | 0x100 | (s == 0 ? 0x200 : 0) | (s == 2 ? 0x400 : 0));
    }
    // Per staff, the grace notes before its second and third quarter.
    const int graces[3][2] = {{1, 1}, {2, 0}, {0, 1}};
    std::vector<std::vector<CVerticalEventChunk*>> quarters(3);
    for (int s = 0; s < 3; ++s) {
        int32_t position = 0x100;
        const auto add = [&](int32_t code, bool grace) {
            auto* event = new CVerticalEventChunk(static_cast<uint32_t>(score.doc.GetIdCounter().Next()));
            event->SetPosition(position += 0x100);
            event->SetGrace(grace);
            auto* stem = new CStemChunk(static_cast<uint32_t>(score.doc.GetIdCounter().Next()), code, 0);
            EXPECT_NE(event->AddVoice(std::unique_ptr<CDurationChunk>(stem)), nullptr);
            EXPECT_TRUE(score.Measure(0, s)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event)));
            return event;
        };
        for (int beat = 0; beat < 4; ++beat) {
            for (int g = 0; beat > 0 && beat < 3 && g < graces[s][beat - 1]; ++g) add(5, true);
            quarters[size_t(s)].push_back(add(4, false));
        }
    }
    const int32_t grace = kVoicesEighth / 3;
    const std::vector<std::vector<int32_t>> expected = {
        {0, kVoicesQuarter + 2 * grace, 2 * kVoicesQuarter + grace, 3 * kVoicesQuarter},
        {0, kVoicesQuarter + 2 * grace, 2 * kVoicesQuarter, 3 * kVoicesQuarter},
        {0, kVoicesQuarter, 2 * kVoicesQuarter + grace, 3 * kVoicesQuarter},
    };
    const auto times = [&] {
        std::vector<std::vector<int32_t>> all(3);
        for (int s = 0; s < 3; ++s) {
            for (const CVerticalEventChunk* event : quarters[size_t(s)]) all[size_t(s)].push_back(event->GetTime());
        }
        return all;
    };
    score.Column(0)->ComputeVoiceTimes();
    EXPECT_EQ(times(), expected);
    for (int s = 0; s < 3; ++s) {
        score.Measure(0, s)->ComputeVoiceTimes();
        EXPECT_EQ(times(), expected) << "after timing staff " << s << " alone";
    }
}

}  // namespace
