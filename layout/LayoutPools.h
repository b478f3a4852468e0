#pragma once

class CHitRectPool;
class CLayoutRecordPool;
class CStaffHandlePool;

// The record pools a layout draws from: symbol rectangles, drag handles, velocity bars and tempo
// points for the staff entries, and the lines' staff handles. Owned with the pages of a part
// (CPartPages).
struct TLayoutPools {
    CHitRectPool* chunks = nullptr;
    CLayoutRecordPool* handles = nullptr;
    CHitRectPool* velocities = nullptr;
    CHitRectPool* tempos = nullptr;
    CStaffHandlePool* staffHandles = nullptr;
};
