/*
 * Guesses the note values of a tablature measure from the horizontal spacing of its events. Run
 * first settles how long the measure lasts, then expresses every possible note value and every
 * event position as a percentage of the measure, and matches the two. The steps pass their results
 * on through members, so their order is fixed, and the chunks are changed only after all matches
 * are made.
 */
#include "layout/tablature/TabRhythmGuess.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

void CTabRhythmGuess::Run(CMeasure& measure) {
    ChooseMeasureDuration(measure);
    BuildCandidates();
    CollectEvents(measure);
    Match();
    for (const TRhythmAssignment& result : m_results) {
        result.chunk->SetDurationCode(result.durationCode);
        result.chunk->SetDots(result.dots);
    }
}

void CTabRhythmGuess::ChooseMeasureDuration(const CMeasure& measure) {
    // Votes per value, in the order the values were first entered.
    std::vector<std::pair<uint32_t, int32_t>> votes;
    auto vote = [&votes](uint32_t value, int32_t count) {
        for (auto& entry : votes) {
            if (entry.first == value) {
                entry.second += count;
                return;
            }
        }
        votes.emplace_back(value, count);
    };
    const CSystem* column = measure.GetSystem();
    if (column != nullptr) {
        for (const CMeasure* other : column->GetMeasures()) {
            // Only visible measures with ordinary notation can tell the duration.
            if (other == nullptr || other->IsTablatureMeasure() || !other->IsVisible()) continue;
            const auto duration = static_cast<uint32_t>(other->GetContentDuration());
            if (duration == 0) continue;
            // Rounds to the nearest eighth, so that small differences in content do not split the
            // vote.
            vote(kEighth * ((duration + kEighth / 2) / kEighth), 1);
        }
    }
    const CTimeSignatureChunk* signature = column != nullptr ? column->GetTimeSignature() : nullptr;
    if (signature != nullptr) {
        vote(static_cast<uint32_t>(signature->GetMeasureDuration()), 1);
    } else if (votes.empty()) {
        vote(kWholeNote, 0);
    }
    m_measureDuration = kWholeNote;
    int32_t most = 0;
    for (const auto& [value, count] : votes) {
        // A tie goes to the value entered first. One measure lasting three quarters therefore wins
        // over a signature of four quarters, because the signature votes last.
        if (count > most) {
            most = count;
            m_measureDuration = static_cast<int32_t>(value);
        }
    }
    // A value of 0 would divide every share by zero: a whole note stands in.
    if (m_measureDuration <= 0) m_measureDuration = kWholeNote;
}

void CTabRhythmGuess::BuildCandidates() {
    m_candidates.clear();
    for (int32_t code = 9; code >= 1; --code) {
        // Code 1 is 0x54000 ticks and each higher code halves that, down to 0x540 for code 9.
        // Going from 9 to 1, plain before dotted, makes the list ascend, which the tie rule in
        // Match depends on.
        const uint32_t plain = 0x54000u >> (code - 1);
        for (int32_t dots = 0; dots <= 1; ++dots) {
            const uint32_t ticks = plain + (dots == 1 ? plain / 2 : 0);
            m_candidates.push_back({code, dots, ticks, ticks * 100.0 / m_measureDuration});
        }
    }
}

void CTabRhythmGuess::CollectEvents(const CMeasure& measure) {
    m_events.clear();
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    if (events.empty()) return;
    // Positions count from the first event even if that event has nothing in voice slot 0 and is
    // skipped below.
    const int32_t origin = events.front()->GetPosition();
    const double width = std::max(kMeasureEnd - origin, 1);
    for (CVerticalEventChunk* event : events) {
        CDurationChunk* first = event->GetVoiceSlot(0);
        if (first == nullptr) continue;
        m_events.push_back({(event->GetPosition() - origin) * 100.0 / width, 0, first});
    }
    // An event lasts until the next one begins; the last one lasts to the end of the measure, or
    // has no length if it already lies beyond it.
    for (size_t i = 0; i < m_events.size(); ++i) {
        if (i + 1 < m_events.size()) {
            m_events[i].endShare = m_events[i + 1].share;
        } else {
            m_events[i].endShare = m_events[i].share >= 100 ? m_events[i].share : 100;
        }
    }
}

// Compares where each event would end, not how long it is. The sum adds up the chosen values, so
// an error in one event is made up by the next. In a measure of 0x54000 ticks with events at 0, 30
// and 50 percent, the first gets 25 (nearer to 30 than 37.5), the second 25 to reach 50, and the
// third 50.
void CTabRhythmGuess::Match() {
    m_results.clear();
    double sum = 0;
    for (const TEventShare& event : m_events) {
        const TDurationCandidate* best = nullptr;
        double bestDistance = 0;
        for (const TDurationCandidate& candidate : m_candidates) {
            const double distance = std::fabs(candidate.share + sum - event.endShare);
            // On equal distance the later, longer value wins.
            if (best == nullptr || distance <= bestDistance) {
                best = &candidate;
                bestDistance = distance;
            }
        }
        // BuildCandidates always leaves 18 entries, so a best one exists here.
        m_results.push_back({event.chunk, best->durationCode, best->dots});
        sum += best->share;
    }
}
