/*
 * Takes the place of the layout services without laying anything out. Each override appends its
 * arguments to a log for that kind of request, so a test can run a model operation and then check
 * what was asked for, and in which order within one log.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "score/containers/LayoutServices.h"

namespace qvtest {

// Stands in for the layout layer and records what the model asks of it.
class CRecordingLayout : public ILayoutServices {
public:
    struct TCall {
        const void* target;
        const CUndoTransaction* transaction;
        int32_t value;
    };
    void SpaceColumn(CSystem& column, CUndoTransaction* transaction) override {
        // The -1 only fills the value field, since this request carries no number.
        spaced.push_back({&column, transaction, -1});
    }
    void RelayoutPart(CPart& part, int32_t fromColumn) override { parts.push_back({&part, nullptr, fromColumn}); }
    void AssignTabFrets(CUndoTransaction* transaction, CVerticalEventChunk& event, int32_t hand) override {
        fingered.push_back({&event, transaction, hand});
    }
    void GuessTabRhythm(CMeasure& measure) override { guessed.push_back({&measure, nullptr, 0}); }
    bool MatchTabStaff(CStaff& tablature, CStaff& companion) override {
        matched.push_back({&tablature, nullptr, 0});
        // Both logs grow together, so matched[i] and matchedWith[i] belong to the same request.
        matchedWith.push_back({&companion, nullptr, 0});
        return matchAnswer;
    }

    std::vector<TCall> spaced;
    std::vector<TCall> parts;
    std::vector<TCall> fingered;
    std::vector<TCall> guessed;
    std::vector<TCall> matched;
    std::vector<TCall> matchedWith;
    bool matchAnswer = true;
};

}  // namespace qvtest
