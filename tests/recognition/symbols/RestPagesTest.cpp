// The generated rest pages recognized by a whole run: the rests of every value written into the
// score, the notes after them at their onsets, and no measure lost beside a whole-measure rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "recognition/driver/RecogJob.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/recognition/driver/RecogTestHost.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PagePath(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name; }

int Ticks(int code, int dots) {
    const int base = 1536 >> std::clamp(code - 2, 0, 10);
    return dots > 0 ? base + base / 2 : base;
}

// One event of a measure: a rest (key 0) or a note, its onset and duration code.
struct TEvent {
    int onset = 0;
    int duration = 0;
    int key = 0;
    bool operator==(const TEvent&) const = default;
};
using TMeasures = std::map<int, std::vector<TEvent>>;

// The truth's events by measure; the rests' onsets follow from the order of the measure's events.
TMeasures ReadTruth(const std::string& name) {
    struct TDrawn {
        double x;
        TEvent event;
    };
    std::map<int, std::vector<TDrawn>> drawn;
    std::ifstream in(PagePath(name) + ".txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> t;
        for (std::string w; words >> w;) t.push_back(w);
        const size_t first = t.size() > 1 && t[0] == "sign" ? 2 : 1;
        const auto field = [&](const std::string& key) {
            for (size_t i = first; i + 1 < t.size(); i += 2)
                if (t[i] == key) return std::atof(t[i + 1].c_str());
            return 0.0;
        };
        if (t.size() > 2 && t[0] == "note")
            drawn[int(field("measure"))].push_back(
                {field("x"), {int(field("onset")), int(field("duration")), int(field("key"))}});
        else if (t.size() > 2 && t[0] == "sign" && t[1] == "rest")
            drawn[int(field("measure"))].push_back({field("left"), {-1, int(field("code")), 0}});
    }
    TMeasures measures;
    for (auto& [m, events] : drawn) {
        std::sort(events.begin(), events.end(), [](const TDrawn& a, const TDrawn& b) { return a.x < b.x; });
        // A rest starts where the note or rest before it ends; its code holds its dots (0x10 each).
        int at = 0;
        for (TDrawn& d : events) {
            const int dots = d.event.key == 0 ? d.event.duration >> 4 : 0;
            d.event.duration &= 0xF;
            if (d.event.key == 0) d.event.onset = at;
            else at = d.event.onset;
            at += Ticks(d.event.duration, dots);
            measures[m].push_back(d.event);
        }
    }
    return measures;
}

// The recognized events of the only part's first staff, by column; onsets count every stem and
// rest before the event in its voice.
TMeasures EventsOf(const CScore& score) {
    TMeasures measures;
    const CSystemManager* manager = score.GetPartCount() > 0 ? score.GetPart(0)->GetSystemManager() : nullptr;
    if (manager == nullptr) return measures;
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        const CMeasure* measure = manager->GetSystem(c)->GetMeasure(0);
        if (measure == nullptr) continue;
        std::vector<CVerticalEventChunk*> events;
        measure->CollectVerticalEvents(events);
        int onsets[CVerticalEventChunk::kVoices] = {};
        auto& list = measures[c];
        for (const CVerticalEventChunk* event : events)
            for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
                const CDurationChunk* chunk = event->GetVoiceSlot(v);
                if (chunk == nullptr) continue;
                if (const auto* stem = dynamic_cast<const CStemChunk*>(chunk)) {
                    for (int32_t k = 0; k < stem->GetNoteCount(); ++k)
                        list.push_back({onsets[v], stem->GetDurationCode(), stem->GetNoteAt(k)->GetMidiKey(true)});
                } else if (dynamic_cast<const CRestChunk*>(chunk)) {
                    list.push_back({onsets[v], chunk->GetDurationCode(), 0});
                }
                onsets[v] += Ticks(chunk->GetDurationCode(), chunk->GetDots());
            }
    }
    return measures;
}

struct TCounts {
    int rests = 0, restsRight = 0, notes = 0, notesRight = 0, extraRests = 0;
};

// Events right when the found measure holds one of equal onset, duration and key.
TCounts Compare(const TMeasures& truth, const TMeasures& found) {
    TCounts counts;
    for (const auto& [m, events] : truth) {
        const auto it = found.find(m);
        std::vector<TEvent> left = it != found.end() ? it->second : std::vector<TEvent>{};
        for (const TEvent& e : events) {
            (e.key == 0 ? counts.rests : counts.notes) += 1;
            const auto hit = std::find(left.begin(), left.end(), e);
            if (hit == left.end()) continue;
            (e.key == 0 ? counts.restsRight : counts.notesRight) += 1;
            left.erase(hit);
        }
        for (const TEvent& e : left) counts.extraRests += e.key == 0 ? 1 : 0;
    }
    return counts;
}

// A page and the notes it may get wrong: on the turned page the quarter after eight thirty-second
// rests stands in the last rest's column (in a voice of its own), so it starts too early, and one
// more note with it.
struct TRestPage {
    std::string name;
    int notesWrong;
};

class RestPagesTest : public ::testing::TestWithParam<TRestPage> {};

TEST_P(RestPagesTest, RestsOfEveryValueAreReadAndTheNotesAfterThemKeepTheirOnsets) {
    const std::string name = GetParam().name;
    const TMeasures truth = ReadTruth(name);
    ASSERT_EQ(truth.size(), 12u);
    CObjectIdCounter counter;
    CScore score;
    score.AttachDocument(nullptr, &counter);
    qvtest::CTestRunHost host(1);
    CRecogList list;
    list.Append(std::make_unique<CRecogItem>("part", 0, std::make_unique<CRecogList>()));
    list.Append(std::make_unique<CRecogItem>(PagePath(name) + ".tif", 1))->OpenImage();
    CRecogJob job(&score, &list, nullptr);
    ASSERT_EQ(job.Recognize(&host), 1);
    const TMeasures found = EventsOf(score);
    // A whole-measure rest leaves its barlines standing: every measure is found.
    EXPECT_EQ(found.size(), truth.size());
    const TCounts c = Compare(truth, found);
    std::printf("%s: rests %d of %d right, %d extra; notes %d of %d right (onset, duration, key)\n", name.c_str(),
                c.restsRight, c.rests, c.extraRests, c.notesRight, c.notes);
    EXPECT_GE(c.restsRight * 100, c.rests * 95);
    EXPECT_GE(c.notesRight, c.notes - GetParam().notesWrong);
    EXPECT_LE(c.extraRests, 1);
}

INSTANTIATE_TEST_SUITE_P(Pages, RestPagesTest,
                         ::testing::Values(TRestPage{"rests_300", 0}, TRestPage{"rests_300_r+0.5", 2}),
                         [](const auto& info) { return info.param.notesWrong == 0 ? "Clean" : "Turned"; });

}  // namespace
