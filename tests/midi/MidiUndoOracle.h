#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/Midi.h"
#include "midi/MidiByteBuffer.h"
#include "midi/MidiInstrument.h"
#include "midi/MidiMeasure.h"
#include "midi/MidiNote.h"
#include "midi/MidiPart.h"
#include "midi/MidiSystem.h"
#include "midi/MidiTrack.h"
#include "score/containers/Score.h"

namespace qvtest {

// The MIDI model as text: division; per part its systems (start, signature) and per track its
// measures with their events (id, absolute tick, status, kind, instrument id, file bytes, tie
// links, duration). Tied notes after the first get new ids when made again, so they show "*".
inline std::string DescribeMidi(const CMidi& root) {
    std::string text = "division " + std::to_string(root.GetTicksPerQuarter()) + "\n";
    for (int p = 0; p < root.GetPartCount(); ++p) {
        const CMidiPart* part = root.GetPart(p);
        text += "part " + std::to_string(part->GetId()) + "\n";
        for (int s = 0; s < part->GetSystemCount(); ++s) {
            const CMidiSystem* system = part->GetSystem(s);
            text += " system " + std::to_string(system->GetStartTick()) + " " + std::to_string(system->GetNumerator()) +
                    "/" + std::to_string(system->GetDenominator()) + "\n";
        }
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            text += " track " + std::to_string(track->GetId()) + " " + track->GetOwnName() + "\n";
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasure(m);
                text += "  measure " + std::to_string(measure->GetId()) + "\n";
                for (int e = 0; e < measure->GetEventCount(); ++e) {
                    const CMidiTrackEvent* event = measure->GetEvent(e);
                    const auto* note = dynamic_cast<const CMidiNote*>(event);
                    const bool generated = (note != nullptr && note->GetTiePrevious() != nullptr) ||
                                           dynamic_cast<const CMidiDurationEndEvent*>(event) != nullptr;
                    text += "   " + (generated ? std::string("*") : std::to_string(event->GetId())) + " @" +
                            std::to_string(event->GetAbsoluteTime()) + " s" + std::to_string(event->GetStatus()) +
                            " k" + std::to_string(event->GetMetaType());
                    if (const auto* channel = dynamic_cast<const CMidiEvent*>(event)) {
                        text += " i" + std::to_string(channel->GetInstrument() != nullptr
                                                          ? channel->GetInstrument()->GetId()
                                                          : 0);
                    }
                    if (note != nullptr) {
                        text += " d" + std::to_string(note->GetDuration()) + " v" +
                                std::to_string(note->GetOriginalVelocity()) +
                                (note->GetTieNext() != nullptr ? " tied" : "");
                    }
                    CMidiByteBuffer bytes;
                    if (event->WriteToFile(bytes, 0)) {
                        for (int32_t i = 0; i < bytes.GetSize(); ++i) text += " " + std::to_string(bytes.GetData()[i]);
                    }
                    text += "\n";
                }
            }
        }
    }
    return text;
}

// The links of the score the MIDI model plays hold both ways (CScore::FindBrokenInvariant); a
// model without a score passes.
inline std::string BrokenScoreInvariant(const CMidi& root) {
    const CScore* score = root.GetScore();
    return score != nullptr ? score->FindBrokenInvariant() : std::string();
}

// The one undo check: the change recorded in one step, then undo gives the model before it, redo
// the model after it, and undo the model before again. After each the score's links hold.
inline void ExpectUndoOracle(CMidi& root, CObjectIdCounter* ids, const std::function<void(CUndoTransaction&)>& change) {
    const std::string before = DescribeMidi(root);
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, ids);
    transaction.Begin(0);
    change(transaction);
    transaction.Commit();
    const std::string after = DescribeMidi(root);
    EXPECT_NE(after, before) << "the change changed nothing";
    EXPECT_EQ(BrokenScoreInvariant(root), "") << "after the change";
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(DescribeMidi(root), before) << "after undo";
    EXPECT_EQ(BrokenScoreInvariant(root), "") << "after undo";
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(DescribeMidi(root), after) << "after redo";
    EXPECT_EQ(BrokenScoreInvariant(root), "") << "after redo";
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(DescribeMidi(root), before) << "after the second undo";
    EXPECT_EQ(BrokenScoreInvariant(root), "") << "after the second undo";
}

}  // namespace qvtest
