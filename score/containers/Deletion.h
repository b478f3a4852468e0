#pragma once

#include <memory>
#include <utility>

#include "score/containers/ScoreObject.h"

// What a deletion answers: whether it happened and, when the object left its owner (without undo, or
// through a delete atom), the owner's hold on it. The object dies with the answer, in the caller's
// hands once the deletion has returned (a discarded answer at the end of the caller's statement); an
// override that calls its base's deletion passes the answer on.
struct TDeletion {
    TDeletion(bool done = false) : done(done) {}
    TDeletion(std::unique_ptr<CScoreObject> taken) : done(taken != nullptr), taken(std::move(taken)) {}
    // A raw pointer would pass as `done`: the hold is handed over only as a unique_ptr.
    template <class T>
    TDeletion(T*) = delete;
    explicit operator bool() const { return done; }
    // The deletion happened, whether or not a hold came back (an object no owner held).
    TDeletion Happened() && {
        done = true;
        return std::move(*this);
    }

    bool done = false;
    std::unique_ptr<CScoreObject> taken;
};
