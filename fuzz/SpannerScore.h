/*
 * Builds two scores in memory that between them carry the spanner kinds to be fuzzed. Both start
 * from the same three-measure base, which also hands back pointers to its measures and notes, and
 * then attach their own spanners to these and rebuild the staff's long chunks as the last step.
 * The caller supplies the id counter, which the score and the transaction share, and should keep
 * it alive as long as the score.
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
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

// The seed scores of the spanner fuzz target: one staff through three 4/4 measures of two half
// notes in voice 0 (and, with a second voice, two more in voice 2).
struct TSpannerSeedScore {
    // Owns everything the pointers below refer to, so they are valid only while this score lives.
    std::unique_ptr<CScore> score;
    CMeasure* measures[3] = {};
    // By measure, then by position in it. An entry may be null, so callers test it before use.
    CNoteChunk* notes[3][2] = {};
};

// Takes the caller's transaction, so that the notes here and the spanners added afterwards go
// through the same one. It should be built on the same counter.
inline TSpannerSeedScore MakeThreeMeasureScore(CObjectIdCounter& counter, CUndoTransaction& direct,
                                               bool secondVoice) {
    TSpannerSeedScore seed;
    seed.score = std::make_unique<CScore>();
    seed.score->AttachDocument(nullptr, &counter);
    auto owned = std::make_unique<CPart>(counter.Next());
    owned->InitEmpty(seed.score.get());
    // Fetched before owned is moved into the score; from then on the part is reached through the
    // manager.
    CSystemManager* manager = owned->GetSystemManager();
    seed.score->AppendPart(std::move(owned));
    manager->InsertStaffAt(0, 0, 0);
    for (int c = 0; c < 3; ++c) {
        CSystem* column = manager->InsertSystemRaw(c, CSystem::kDefaultWidth, 1);
        // The time signature is set once, in the first column and before its notes, between Begin
        // and Commit.
        if (c == 0) {
            direct.Begin(0);
            column->SetTimeSignature(&direct, 4, 4);
            direct.Commit();
        }
        CMeasure* measure = column->GetMeasure(0);
        seed.measures[c] = measure;
        for (int i = 0; i < 2; ++i) {
            seed.notes[c][i] = measure->CreateStemAt(&direct, 0x88004, 0.5 * i, 1u << 8, i);
            // The notes of the second voice are not recorded in seed.notes, which holds those of
            // voice 0 only.
            if (secondVoice) measure->CreateStemAt(&direct, 0x88002, 0.5 * i, 1u << 8, 2);
        }
    }
    // Moving the struct out moves the unique_ptr but not the score itself, so the measure and note
    // pointers stay valid.
    return seed;
}

// A slur, a hairpin, a decrescendo word, a ritenuto with a text, an ottava and a tie over the first
// barline.
inline std::unique_ptr<CScore> MakeSpannerScore(CObjectIdCounter& counter) {
    // Lives only while the score is being built; the score leaves this function without it.
    CUndoTransaction direct(nullptr, nullptr, &counter);
    TSpannerSeedScore seed = MakeThreeMeasureScore(counter, direct, false);
    CMeasure* const* m = seed.measures;
    CSlurChunkData::CreateSlur(&direct, m[0], 0x0800, m[2], 0x7000)->SetVoice(1);
    CHairpinChunkData::CreateHairpin(&direct, m[0], 0x0800, m[1], 0x7000, 1);
    CCrescendoChunkData::CreateCrescendo(&direct, m[1], 0x0800, m[2], 0x7000, 2);
    CAccelerandoChunkData::CreateAccelerando(&direct, m[0], 0x0800, m[2], 0x7000, 9)->SetUncommonName("poco rit.");
    CAll8ChunkData::CreateOttava(&direct, m[1], 0x0800, m[2], 0x7000, 5);
    // Ties the second note of the first measure to the first note of the second, so both must
    // exist.
    if (seed.notes[0][1] != nullptr && seed.notes[1][0] != nullptr) {
        seed.notes[0][1]->TieTo(&direct, seed.notes[1][0], false, 1);
    }
    // Has to follow the last spanner. With a single staff, any of the measures leads to the right
    // one.
    m[0]->GetStaff()->RebuildLongChunks();
    // The explicit move is needed because score is a member of a local, which return does not move
    // by itself, and a unique_ptr cannot be copied.
    return std::move(seed.score);
}

// A trill of voice 2, a glissando, a kind-8 pedal line of three steps and an ossia.
inline std::unique_ptr<CScore> MakeLineSpannerScore(CObjectIdCounter& counter) {
    CUndoTransaction direct(nullptr, nullptr, &counter);
    TSpannerSeedScore seed = MakeThreeMeasureScore(counter, direct, true);
    CMeasure* const* m = seed.measures;
    // If no trill comes back, its settings are skipped and the other spanners are still added.
    if (CTrillChunkData* trill = CTrillChunkData::CreateTrill(&direct, m[0], 0x0800, m[1], 0x7000)) {
        trill->SetVoice(2);
        trill->SetAccidental(32);
    }
    if (seed.notes[0][1] != nullptr) seed.notes[0][1]->AddGlissando(&direct);
    if (CLongPedalChunkData* pedal = CLongPedalChunkData::CreatePedalLine(&direct, 8, m[0], 0x1000, m[2], 0x6000)) {
        // Needs the finished line, into whose middle measure the step is put.
        CLongPedalChunkData::InsertPedalStep(&direct, m[1], 0x3000, pedal);
    }
    COssiaChunkData::CreateOssia(&direct, m[1], 0, m[2], 0x7FFF);
    m[0]->GetStaff()->RebuildLongChunks();
    return std::move(seed.score);
}
