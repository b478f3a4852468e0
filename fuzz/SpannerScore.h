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
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"

// A score of one staff through three 4/4 measures of two half notes, with a slur, a hairpin, a
// decrescendo word, a ritenuto with a text, an ottava and a tie over the first barline: the seed of
// the spanner fuzz target.
inline std::unique_ptr<CScore> MakeSpannerScore(CObjectIdCounter& counter) {
    auto score = std::make_unique<CScore>();
    score->AttachDocument(nullptr, &counter);
    auto owned = std::make_unique<CPart>(counter.Next());
    owned->InitEmpty(score.get());
    CSystemManager* manager = owned->GetSystemManager();
    score->AppendPart(std::move(owned));
    CUndoTransaction direct(nullptr, nullptr, &counter);
    manager->InsertStaffAt(0, 0, 0);
    CNoteChunk* notes[3][2] = {};
    for (int c = 0; c < 3; ++c) {
        CSystem* column = manager->InsertSystemRaw(c, CSystem::kDefaultWidth, 1);
        if (c == 0) {
            direct.Begin(0);
            column->SetTimeSignature(&direct, 4, 4);
            direct.Commit();
        }
        for (int i = 0; i < 2; ++i) notes[c][i] = column->GetMeasure(0)->CreateStemAt(&direct, 0x88004, 0.5 * i, 1u << 8, i);
    }
    CMeasure* m0 = manager->GetSystem(0)->GetMeasure(0);
    CMeasure* m1 = manager->GetSystem(1)->GetMeasure(0);
    CMeasure* m2 = manager->GetSystem(2)->GetMeasure(0);
    CSlurChunkData::CreateSlur(&direct, m0, 0x0800, m2, 0x7000)->SetVoice(1);
    CHairpinChunkData::CreateHairpin(&direct, m0, 0x0800, m1, 0x7000, 1);
    CCrescendoChunkData::CreateCrescendo(&direct, m1, 0x0800, m2, 0x7000, 2);
    CAccelerandoChunkData::CreateAccelerando(&direct, m0, 0x0800, m2, 0x7000, 9)->SetUncommonName("poco rit.");
    CAll8ChunkData::CreateOttava(&direct, m1, 0x0800, m2, 0x7000, 5);
    if (notes[0][1] != nullptr && notes[1][0] != nullptr) notes[0][1]->TieTo(&direct, notes[1][0], false, 1);
    manager->GetStaff(0)->RebuildLongChunks();
    return score;
}
