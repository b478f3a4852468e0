#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/files/MidiByteBuffer.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreObject.h"
#include "tests/score/ops/UndoOracle.h"

namespace qvtest {

// The MIDI model as text: division; per part its systems (start, signature) and per track its
// measures with their events (id, absolute tick, status, kind, instrument id, file bytes, tie
// links, duration). Tied notes after the first get new ids when made again, so they show "*".
// In the score's view an event made from a score object is named by that object ("s" and its
// id), since a note made again on undo gets a new MIDI id but its head keeps its own, and the
// events of one tick are listed in text order, since the order they were made in is not heard.
inline std::string DescribeMidi(const CMidi& root, bool scoreView = false) {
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
                std::vector<std::pair<int64_t, std::string>> lines;
                for (int e = 0; e < measure->GetEventCount(); ++e) {
                    const CMidiTrackEvent* event = measure->GetEvent(e);
                    const auto* note = dynamic_cast<const CMidiNote*>(event);
                    const bool generated = (note != nullptr && note->GetTiePrevious() != nullptr) ||
                                           dynamic_cast<const CMidiDurationEndEvent*>(event) != nullptr;
                    const auto* source = dynamic_cast<const CScoreObject*>(event->GetScorePartner());
                    std::string name = generated ? std::string("*") : std::to_string(event->GetId());
                    if (scoreView && source != nullptr) name = "s" + std::to_string(source->GetId());
                    std::string line = "   " + name + " @" + std::to_string(event->GetAbsoluteTime()) + " s" +
                                       std::to_string(event->GetStatus()) + " k" + std::to_string(event->GetMetaType());
                    if (const auto* channel = dynamic_cast<const CMidiEvent*>(event)) {
                        line += " i" + std::to_string(channel->GetInstrument() != nullptr
                                                          ? channel->GetInstrument()->GetId()
                                                          : 0);
                    }
                    if (note != nullptr) {
                        line += " d" + std::to_string(note->GetDuration()) + " v" +
                                std::to_string(note->GetOriginalVelocity()) +
                                (note->GetTieNext() != nullptr ? " tied" : "");
                    }
                    CMidiByteBuffer bytes;
                    if (event->WriteToFile(bytes, 0)) {
                        for (int32_t i = 0; i < bytes.GetSize(); ++i) line += " " + std::to_string(bytes.GetData()[i]);
                    }
                    lines.emplace_back(scoreView ? event->GetAbsoluteTime() : int64_t{e}, line + "\n");
                }
                if (scoreView) std::sort(lines.begin(), lines.end());
                for (const auto& [tick, line] : lines) text += line;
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

// The notes of the staves' tracks that no head plays, as "track id @tick pitch"; tie pieces made
// by the model itself are left out.
inline std::string NotesWithoutHead(const CMidi& root) {
    std::string found;
    for (int p = 0; p < root.GetPartCount(); ++p) {
        const CMidiPart* part = root.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            if (track->GetStaff() == nullptr) continue;
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasure(m);
                for (int e = 0; e < measure->GetEventCount(); ++e) {
                    const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
                    if (note == nullptr || note->GetTiePrevious() != nullptr || note->GetScorePartner() != nullptr)
                        continue;
                    found += std::to_string(track->GetId()) + " @" + std::to_string(note->GetAbsoluteTime()) + " " +
                             std::to_string(note->GetPitch()) + "\n";
                }
            }
        }
    }
    return found;
}

// The same check for an edit of the score the model is built from. The step goes through the
// transaction and history of the score's document, whose score the atoms find again on undo
// (a transaction without a document records atoms that cannot be undone). The model is looked
// at in the score's view once its queued measures are realised, as playback finds it; before
// that, no note is left that no head plays.
inline void ExpectScoreEditUndoOracle(CMidi& root, CUndoTransaction& transaction, CUndoHistory& history,
                                      const std::function<void(CUndoTransaction&)>& change) {
    // A head that goes takes its note with it at once, before any measure is realised again.
    auto look = [&root, &transaction] {
        EXPECT_EQ(NotesWithoutHead(root), "");
        root.ProcessPendingMeasures(true);
        // The autosave pieces of the document's score stay whole through the step.
        if (auto* doc = dynamic_cast<CTestDocument*>(transaction.GetDocument())) EXPECT_TRUE(FilePiecesHold(*doc));
        return DescribeMidi(root, true);
    };
    // What the test set up before came without atoms: the pieces are all taken afresh first.
    if (auto* doc = dynamic_cast<CTestDocument*>(transaction.GetDocument())) doc->GetFileCache().MarkAll();
    const std::string before = look();
    transaction.Begin(0);
    change(transaction);
    ASSERT_TRUE(transaction.Commit());
    const std::string after = look();
    EXPECT_NE(after, before) << "the change changed nothing";
    EXPECT_EQ(BrokenScoreInvariant(root), "") << "after the change";
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(look(), before) << "after undo";
    EXPECT_EQ(BrokenScoreInvariant(root), "") << "after undo";
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(look(), after) << "after redo";
    EXPECT_EQ(BrokenScoreInvariant(root), "") << "after redo";
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(look(), before) << "after the second undo";
    EXPECT_EQ(BrokenScoreInvariant(root), "") << "after the second undo";
}

}  // namespace qvtest
