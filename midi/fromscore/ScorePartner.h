#pragma once

#include <type_traits>

#include "platform/core/Assert.h"
#include "score/containers/MidiSyncObject.h"
#include "score/containers/ScoreObject.h"

// The object as a T when it carries T's tag, else null. T has no subclasses, so the tag answers
// what a dynamic cast would.
template <class T>
T* ScoreObjectAs(CScoreObject* object) {
    static_assert(std::is_final_v<T>, "a kind told by its tag alone has no subclasses");
    T* result = object != nullptr && object->GetTag() == T::kTag ? static_cast<T*>(object) : nullptr;
    QV_ASSERT(dynamic_cast<T*>(object) == result);
    return result;
}

// The MIDI object's score partner as a T, null for no partner or a partner of another kind. Every
// score partner is a score object: nothing else derives from the link's score half.
template <class T>
T* ScorePartnerAs(const CMidiSyncObject& midi) {
    return ScoreObjectAs<T>(static_cast<CScoreObject*>(midi.GetScorePartner()));
}
