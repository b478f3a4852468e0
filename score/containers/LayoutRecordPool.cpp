#include "score/containers/LayoutRecordPool.h"

#include "score/symbols/Chunk.h"

void TLayoutRecord::Init(CLayoutRecordPool* recordPool, int32_t recordIndex) {
    *this = TLayoutRecord{};
    pool = recordPool;
    index = recordIndex;
}

void TLayoutRecord::Fill(int32_t newX, int32_t newY, int32_t newClassValue, CChunk* newChunk,
                         int32_t newKind) {
    x = newX;
    y = newY;
    classValue = newClassValue;
    chunk = newChunk;
    kind = newKind;
    if (chunk) chunk->AddLayoutRecord(pool, index);
}

void TLayoutRecord::Release() {
    if (!pool) return;
    CLayoutRecordPool* ownPool = pool;
    const int32_t ownIndex = index;
    if (chunk) chunk->RemoveLayoutRecord(ownIndex, false);
    if (TLayoutRecord* partner = ownPool->Get(linkedIndex); partner && partner->linkedIndex == ownIndex) {
        partner->linkedIndex = -1;
    }
    *this = TLayoutRecord{};
    ownPool->PushFree(ownIndex);
}

void CLayoutRecordPool::Release(int32_t index) {
    if (TLayoutRecord* record = Get(index)) record->Release();
}
