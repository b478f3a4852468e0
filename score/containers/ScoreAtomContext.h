#pragma once

#include "edit/UndoHost.h"

class CScore;

// The score that score atoms act on, as a context offers it (the document's score, or a score
// acting as its own context).
class IScoreAtomContext {
public:
    virtual ~IScoreAtomContext() = default;
    virtual CScore* GetAtomScore() = 0;
};
