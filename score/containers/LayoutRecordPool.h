#pragma once

#include "score/containers/LayoutRecord.h"
#include "score/containers/RecordPool.h"

// Pool of the layout records that chunks draw into.
class CLayoutRecordPool : public TRecordPool<TLayoutRecord, CLayoutRecordPool> {
public:
    using TRecordPool::TRecordPool;

    // Releases the record at the index (see TLayoutRecord::Release); nothing for a free record.
    void Release(int32_t index);

private:
    friend struct TLayoutRecord;
};
