#pragma once

#include <memory>
#include <vector>

#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageBreaker.h"
#include "layout/PartPages.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/PageTemplates.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace qvtest {

// Ticks of a quarter note.
constexpr int32_t kQuarter = 0x2A000 / 4;

// A vertical event whose chunk record is a box of 300 units from its x.
class CBoxedEvent : public CVerticalEventChunk {
public:
    static constexpr int32_t kWidth = 300;
    using CVerticalEventChunk::CVerticalEventChunk;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t, std::vector<int32_t>& rects, uint32_t) override {
        const int32_t index = pool->Allocate();
        pool->Get(index)->Fill(this, xOrigin + GetX(), 0x87FFC00, xOrigin + GetX() + kWidth, 0x8800C00, 0);
        rects.push_back(index);
    }
};

// A part laid out on one line: every column as wide as asked, events with one quarter-note chord
// each added by hand (without undo), and a painter at zoom 100 that knows the page.
struct TOverlayScore {
    TColumnScore model;
    CUndoTransaction direct;
    CScorePainter painter;
    CRecordingDC dc{TRect{0, 0, 1000000, 1000000}};

    TOverlayScore(int staves, int columns, int32_t columnWidth = 3000)
        : model(staves, columns), direct(nullptr, nullptr, &model.doc.GetIdCounter()) {
        for (int c = 0; c < columns; ++c) model.Column(c)->SetWidth(columnWidth);
        CPageTemplates templates;
        CPageFormat format;
        format.width = columns * columnWidth + 2 * 4572;
        templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
        model.part->SetPageTemplates(templates);
    }

    // An event at the position whose chord's notes (one per pitch word) have the velocity, at the
    // time in its measure.
    CVerticalEventChunk* AddEvent(int column, int staff, int32_t position, int32_t time, int32_t velocity,
                                  std::vector<int32_t> pitches = {0x88004}) {
        auto* event = new CBoxedEvent(uint32_t(model.doc.GetIdCounter().Next()));
        event->SetPosition(position);
        model.Measure(column, staff)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
        for (int32_t pitch : pitches) CNoteChunk::InsertOnStem(&direct, stem, pitch)->SetVelocityUndoable(&direct, velocity);
        event->SetStartTime(time);
        return event;
    }

    // Lays the part out again and registers its page with the painter, ready to draw.
    void Layout() {
        CPageBreaker::Relayout(*model.part, false);
        const CPartPages* pages = CPartPages::Of(model.part);
        painter.ResetLayout(4);
        pages->RegisterWithPainter(painter);
        painter.FinishLayout();
        pages->GetPage(0)->UpdateStaffGeometry(painter);
        painter.BeginPaint(&dc, false, false);
    }
    CLayoutLine* Line() const { return CPartPages::Of(model.part)->GetPage(0)->GetLine(0); }
    CLayoutStaffEntry* Entry(int staff) const { return Line()->GetStaffEntry(staff); }
    TLayoutPools Pools() const { return CPartPages::Of(model.part)->GetPools(); }
    // The entry's chunk record of the chunk; null when none.
    const TChunkHitRect* ChunkRecord(const CLayoutStaffEntry* entry, const CChunk* chunk) const {
        return Pools().chunks->Get(entry->FindChunkRecordOf(chunk));
    }
};

}  // namespace qvtest
