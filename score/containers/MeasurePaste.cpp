// Copying a measure's content into another measure.
#include <vector>

#include "score/containers/CopyOptions.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/symbols/KeySignatureChunk.h"
#include "score/symbols/MeasureChunk.h"

void CMeasure::CopyInto(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                        const TCopyOptions* options, int32_t offset) {
    // An offset past the measure's end moves on to later measures: two measure lengths plus 10
    // means the second measure after the target, at 10. If the measures run out, nothing is
    // copied.
    while (target != nullptr && offset >= CMeasureChunk::kMeasureEnd) {
        target = target->GetNextMeasure();
        offset -= CMeasureChunk::kMeasureEnd;
    }
    if (target == nullptr) return;
    if (map != nullptr && GetStaff() != nullptr && target->GetStaff() != nullptr &&
        map->Find(GetStaff()->GetId()) == nullptr) {
        map->Record(GetStaff()->GetId(), target->GetStaff());
    }
    if (target->IsVisible() != IsVisible()) target->Hide(transaction, IsVisible());
    if (offset == 0 && target->IsRepeatLast() != IsRepeatLast()) target->MakeRepeatLast(transaction, IsRepeatLast());
    // Iterates over a copy of the list, because pasting into this same measure could change the
    // list during the loop.
    for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(GetChunks())) {
        chunk->PasteCopy(target, transaction, map, 0, offset);
    }
    // Null options count as a whole copy. Otherwise the key signature and the four parameters come
    // along only when columns are inserted with their signature.
    if (options == nullptr || options->wholeCopy || (options->insertColumns && options->insertWithSignature)) {
        if (OwnsKeySignature()) GetKeySignature()->PasteCopy(target, transaction, map);
        for (int32_t index = 0; index < 4; ++index) target->ChangeParam(transaction, index, GetParam(index));
    }
}
