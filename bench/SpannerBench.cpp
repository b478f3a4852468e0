// The spanners of one staff at scale: rebuilding their segments and laying them out, and how many
// segments a second rebuild of an unchanged staff makes anew.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpLongChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "fixtures/score/TestDocument.h"

namespace {

using TClock = qvbench::TThreadClock;

using qvbench::Since;

constexpr uint32_t kHalf = 1u << 8;
constexpr int32_t kPitch = 0x88004;

// One staff of 4/4 measures with two half notes each; a slur and a hairpin over every pair of
// measures and a tie over every barline. The segments are not built yet.
struct TSpannerStaff {
    qvtest::CTestDocument doc;
    CStaff* staff = nullptr;
    int64_t spanners = 0;

    explicit TSpannerStaff(int measures) {
        CNoteChunk* previous = nullptr;
        CMeasure* start = nullptr;
        CSystemManager* manager = qvtest::MakeGridScore(doc, 1, measures, [&](CUndoTransaction& direct, CMeasure& measure, int c, int) {
            staff = measure.GetStaff();
            CNoteChunk* first = measure.CreateStemAt(&direct, kPitch, 0.0, kHalf, 0);
            CNoteChunk* second = measure.CreateStemAt(&direct, kPitch, 0.5, kHalf, 0);
            if (previous != nullptr) Tie(direct, previous, first);
            previous = second;
            if (c % 2 == 0) {
                start = &measure;
                return;
            }
            CLongChunkData::CreateWithAnchors(&direct, CSlurChunkData::kTag, 0, start, 0x0800, &measure, 0x7000);
            CLongChunkData::CreateWithAnchors(&direct, CHairpinChunkData::kTag, 1, start, 0x0800, &measure, 0x7000);
            spanners += 2;
        });
        staff = manager->GetStaff(0);
    }

    void Tie(CUndoTransaction& direct, CNoteChunk* from, CNoteChunk* to) {
        const uint32_t id = uint32_t(direct.NextObjectId());
        SpannerAtoms::CreateLongChunk(&direct, staff, CTieChunkData::kTag, id, 0);
        // A new spanner joins the end of the staff's list; the search is the fallback.
        CLongChunkData* made = staff->GetLongChunks().back().get();
        if (made->GetId() != id) made = staff->FindChunkById(id);
        auto* tie = static_cast<CTieChunkData*>(made);
        tie->SetNoteAt(0, from);
        tie->SetNoteAt(1, to);
        ++spanners;
    }

    int64_t CountSegments() const {
        int64_t count = 0;
        for (const auto& data : staff->GetLongChunks()) count += int64_t(data->GetSegments().size());
        return count;
    }
};

// Times one rebuild of a staff's spanners and one layout of their segments.
struct TRebuildTimes {
    double rebuild = 0;
    double layout = 0;
};

TRebuildTimes TimeRebuildAndLayout(CStaff& staff) {
    TRebuildTimes times;
    auto start = TClock::now();
    staff.RebuildLongChunks();
    times.rebuild = Since(start);
    start = TClock::now();
    staff.UpdateLongChunkLayout();
    times.layout = Since(start);
    return times;
}

// The fastest of the iterations so far (0 before the first).
void KeepFastest(double& best, double seconds) { best = best == 0 ? seconds : std::min(best, seconds); }

void BM_RebuildSpanners(benchmark::State& state) {
    const int measures = int(state.range(0));
    double rebuildSeconds = 0;
    double layoutSeconds = 0;
    double totalSeconds = 0;
    double createdAgain = 0;
    int64_t spanners = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TSpannerStaff built(measures);
        spanners = built.spanners;
        state.ResumeTiming();
        const TRebuildTimes times = TimeRebuildAndLayout(*built.staff);
        state.SetIterationTime(times.rebuild + times.layout);
        KeepFastest(rebuildSeconds, times.rebuild);
        KeepFastest(layoutSeconds, times.layout);
        KeepFastest(totalSeconds, times.rebuild + times.layout);
        state.PauseTiming();
        // Rebuilding again with nothing changed makes no segment: no id is drawn.
        const int32_t before = built.doc.GetIdCounter().Get();
        built.staff->RebuildLongChunks();
        createdAgain = double(built.doc.GetIdCounter().Get() - before) / double(std::max<int64_t>(built.CountSegments(), 1));
        state.ResumeTiming();
    }
    state.counters["spanners_per_s"] = double(spanners) / totalSeconds;
    state.counters["rebuild_spanners_per_s"] = double(spanners) / rebuildSeconds;
    state.counters["layout_spanners_per_s"] = double(spanners) / layoutSeconds;
    state.counters["created_again"] = createdAgain;
    qvbench::Record(state, "spanner rebuild and layout", measures, totalSeconds, double(spanners));
    qvbench::RecordRun("spanner rebuild", measures, rebuildSeconds, double(spanners));
    // Layout alone is a few pointer walks per spanner: its time per spanner follows the caches.
    qvbench::RecordRun("spanner layout", measures, layoutSeconds, double(spanners));
    const std::string figure = "segments made by an unchanged rebuild (share), " + std::to_string(measures);
    qvbench::RecordFigure(figure, createdAgain, "");
    qvbench::BoundFigureAtMost(figure, 0);
}

// One staff of measures of eight eighths: beams of four over every other pair of eighths, so that
// one beam crosses each barline, and a triplet over the first three eighths of every measure.
struct TBeamStaff {
    qvtest::CTestDocument doc;
    CStaff* staff = nullptr;
    std::vector<CBeamChunkData*> beams;

    explicit TBeamStaff(int measures) {
        doc.SetScore(std::make_unique<CScore>());
        auto part = std::make_unique<CPart>(doc.GetIdCounter().Next());
        part->InitEmpty(doc.GetScore());
        CSystemManager* manager = part->GetSystemManager();
        doc.GetScore()->AppendPart(std::move(part));
        CUndoTransaction direct(&doc, nullptr, &doc.GetIdCounter());
        manager->InsertStaffAt(0, 0, 0);
        staff = manager->GetStaff(0);
        std::vector<CStemChunk*> stems;
        for (int c = 0; c < measures; ++c) {
            CMeasure* measure = manager->InsertSystemRaw(c, CSystem::kDefaultWidth, 1)->GetMeasure(0);
            for (int i = 0; i < 8; ++i) {
                auto made = std::make_unique<CVerticalEventChunk>(uint32_t(doc.GetIdCounter().Next()));
                made->SetPosition(0x0800 + 0x0E00 * i);
                auto* event = static_cast<CVerticalEventChunk*>(measure->AdoptChunk(std::move(made)));
                auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 5));
                CNoteChunk::InsertOnStem(&direct, stem, kPitch);
                stems.push_back(stem);
            }
            CTupletChunkData::CreateTuplet(&direct, measure, 0x0400, measure, 0x2F00)->SetVoice(0);
        }
        for (size_t first = 2; first + 4 <= stems.size(); first += 4) {
            CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&direct, staff);
            for (size_t i = first; i < first + 4; ++i) beam->AssociateChunk(&direct, stems[i]);
            beams.push_back(beam);
        }
    }

    int64_t CountMembers() const {
        int64_t count = 0;
        for (const auto& data : staff->GetLongChunks()) count += data->GetMemberCount();
        return count;
    }
    int64_t CountBeamSegments(int64_t& made) const {
        int64_t count = 0;
        made = 0;
        for (const CBeamChunkData* beam : beams) {
            count += int64_t(beam->GetSegments().size());
            made += beam->GetSegmentsMade();
        }
        return count;
    }
};

void BM_RebuildBeamsAndTuplets(benchmark::State& state) {
    const int measures = int(state.range(0));
    double bestSeconds = 0;
    double rebuildSeconds = 0;
    double createdAgain = 0;
    int64_t members = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBeamStaff built(measures);
        state.ResumeTiming();
        const TRebuildTimes times = TimeRebuildAndLayout(*built.staff);
        KeepFastest(rebuildSeconds, times.rebuild);
        state.SetIterationTime(times.rebuild + times.layout);
        KeepFastest(bestSeconds, times.rebuild + times.layout);
        state.PauseTiming();
        members = built.CountMembers();
        // The share of beam segments a second rebuild of the unchanged staff makes anew.
        int64_t madeBefore = 0;
        built.CountBeamSegments(madeBefore);
        built.staff->RebuildLongChunks();
        int64_t madeAfter = 0;
        const int64_t segments = built.CountBeamSegments(madeAfter);
        createdAgain = double(madeAfter - madeBefore) / double(std::max<int64_t>(segments, 1));
        state.ResumeTiming();
    }
    state.counters["members_per_s"] = double(members) / bestSeconds;
    state.counters["rebuild_members_per_s"] = double(members) / rebuildSeconds;
    state.counters["members"] = double(members);
    state.counters["beam_segments_made_again"] = createdAgain;
    qvbench::Record(state, "beam and tuplet rebuild and layout", measures, bestSeconds, double(members));
    const std::string figure = "beam segments made by an unchanged rebuild (share), " + std::to_string(measures);
    qvbench::RecordFigure(figure, createdAgain, "");
    qvbench::BoundFigureAtMost(figure, 0);
}

const bool bounds = [] {
    qvbench::BoundDoublingRatio("spanner rebuild and layout", 2.3);
    qvbench::BoundDoublingRatio("spanner rebuild", 2.3);
    // Members per second stay the same from 1x to 16x: the time per member grows by no more than 2.
    qvbench::BoundPerItemSpread("beam and tuplet rebuild and layout", 2.0);
    return true;
}();

}  // namespace

BENCHMARK(BM_RebuildBeamsAndTuplets)->Arg(250)->Arg(1000)->Arg(4000)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildSpanners)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->MinTime(0.2)->UseManualTime()->Unit(benchmark::kMillisecond);
