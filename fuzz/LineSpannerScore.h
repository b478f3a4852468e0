/*
 * Builds a small score in memory that carries the line-like spanners. The part goes into the score
 * first, then come the staff, the columns and their notes, and only then the spanners, because
 * they are created from measures and notes that must already exist. The caller owns the result and
 * should keep the counter alive as long as the score, which is given its address.
 */
#pragma once

#include <memory>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/NoteChunk.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

// A score of one staff through three 4/4 measures of two half notes in voices 0 and 2, with a trill
// of voice 2, a glissando, a kind-8 pedal line of three steps and an ossia: a seed of the spanner
// fuzz target.
inline std::unique_ptr<CScore> MakeLineSpannerScore(CObjectIdCounter& counter) {
    auto score = std::make_unique<CScore>();
    score->AttachDocument(nullptr, &counter);
    auto owned = std::make_unique<CPart>(counter.Next());
    owned->InitEmpty(score.get());
    // Fetched before owned is moved into the score, since owned can no longer be used to reach the
    // part afterwards.
    CSystemManager* manager = owned->GetSystemManager();
    score->AppendPart(std::move(owned));
    CUndoTransaction direct(nullptr, nullptr, &counter);
    manager->InsertStaffAt(0, 0, 0);
    CNoteChunk* notes[3][2] = {};
    for (int c = 0; c < 3; ++c) {
        CSystem* column = manager->InsertSystemRaw(c, CSystem::kDefaultWidth, 1);
        // Only the first column sets the time signature, before any note is created, and it does
        // so between Begin and Commit.
        if (c == 0) {
            direct.Begin(0);
            column->SetTimeSignature(&direct, 4, 4);
            direct.Commit();
        }
        for (int i = 0; i < 2; ++i) {
            // 0.5 * i gives 0 and 0.5, the two halves of the measure. Only these notes are kept;
            // the ones of voice 2 are not needed later.
            notes[c][i] = column->GetMeasure(0)->CreateStemAt(&direct, 0x88004, 0.5 * i, 1u << 8, i);
            column->GetMeasure(0)->CreateStemAt(&direct, 0x88002, 0.5 * i, 1u << 8, 2);
        }
    }
    CMeasure* m0 = manager->GetSystem(0)->GetMeasure(0);
    CMeasure* m1 = manager->GetSystem(1)->GetMeasure(0);
    CMeasure* m2 = manager->GetSystem(2)->GetMeasure(0);
    if (CTrillChunkData* trill = CTrillChunkData::CreateTrill(&direct, m0, 0x0800, m1, 0x7000)) {
        trill->SetVoice(2);
        trill->SetAccidental(32);
    }
    if (notes[0][1] != nullptr) notes[0][1]->AddGlissando(&direct);
    if (CLongPedalChunkData* pedal = CLongPedalChunkData::CreatePedalLine(&direct, 8, m0, 0x1000, m2, 0x6000)) {
        // The step goes into the middle measure of a line that runs from the first to the third,
        // so the line must exist first.
        CLongPedalChunkData::InsertPedalStep(&direct, m1, 0x3000, pedal);
    }
    COssiaChunkData::CreateOssia(&direct, m1, 0, m2, 0x7FFF);
    // Comes last, so that the rebuild sees every spanner added above.
    manager->GetStaff(0)->RebuildLongChunks();
    return score;
}
