#pragma once

#include <memory>
#include <string>

#include "edit/ObjectIdCounter.h"
#include "score/containers/Score.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace qvtest {

// A score saved as a score file and loaded again. The id counter is declared first, so that it
// outlives the score that points to it.
struct TReloadedScore {
    CObjectIdCounter counter;
    CScore score;
};

// Saves the score and loads the bytes into a new one; null with the load's message in error when
// the load fails.
inline std::unique_ptr<TReloadedScore> SaveAndReload(CScore& score, std::string& error) {
    CEnfWriter writer;
    score.Save(writer, false);
    CEnfReader reader;
    reader.InitFromBytes(writer.GetBuffer());
    auto reloaded = std::make_unique<TReloadedScore>();
    reloaded->score.AttachDocument(nullptr, &reloaded->counter);
    if (!reloaded->score.LoadFromStream(reader, &error)) return nullptr;
    return reloaded;
}

}  // namespace qvtest
